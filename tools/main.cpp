// tavo-ota natively: the command line on the simulated world, or with --bluez on BlueZ's
// Bluetooth, with the signals a bench's scripts and its operator send.

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "simulated.h"
#ifdef TAVO_BLUEZ
#include "bluez.h"
#endif

namespace {

tavo::interruptSignals signals;

extern "C" void onSignal(int sig) {
  if (sig == SIGINT) signals.interrupts.fetch_add(1);
  else signals.terminate.store(true);
}

void handleSignals() {
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a question waiting for its answer ends with the interruption.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  // A reader that goes away (`| head`) must not end an update: its writes fail, nothing more.
  signal(SIGPIPE, SIG_IGN);
}

int terminalColumns() {
  winsize ws{};
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 ? int(ws.ws_col) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
  handleSignals();
  std::vector<std::string> args(argv + 1, argv + argc);
  std::unique_ptr<tavo::cliPlatform> platform = std::make_unique<tavo::simulatedPlatform>();
#ifdef TAVO_BLUEZ
  // The command line as runCli reads it decides: only a --bluez that is an option of its own.
  if (tavo::Result<tavo::cliArgs> a = tavo::parseCli(args, false); a && !a->bluez.empty())
    platform = std::make_unique<tavo::bluezPlatform>(a->bluez);
#endif
  const bool terminal = isatty(STDOUT_FILENO) == 1;
  tavo::cliIO io{std::cin, std::cout, std::cerr, terminal, terminal ? terminalColumns() : 0, &signals};
  io.vt = terminal;  // a POSIX terminal takes the escape sequences
  return tavo::runCli(args, io, platform.get());
}
