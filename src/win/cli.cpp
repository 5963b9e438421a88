// tavo-ota.exe: the command line on Windows' own Bluetooth, for service benches. The same
// commands as natively, on the real platform seam; nothing of the simulated world is linked.

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "cli.h"
#include "win/console.h"
#include "win/dlls.h"
#include "win/endsession.h"
#include "win/platform/real.h"

namespace tavo {
namespace {

class windowsBluetooth final : public cliPlatform {
 public:
  bool simulated() const override { return false; }
  std::vector<cliFault> faults() const override { return {}; }
  Status begin(const cliArgs&, uint64_t) override { return ok(); }
  // A bench has no step 1: no scanner is confirmed, and the version was not read.
  pairedDevice stepOne() override { return {}; }
  std::string version() override { return "-"; }
  bool release() override { return false; }
  // Windows gives no verdict of the module's own: the program's outcome stands.
  platformVerdict verdict(uint64_t, std::span<const uint8_t>, bool) override { return {}; }
  std::string endOfRun() override { return ""; }
  std::string hostName() override {
    wchar_t name[256] = {};
    DWORD n = 256;
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &n)) return "";
    return utf8(name);
  }
  static std::string utf8(const wchar_t* w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string s(size_t(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
  }
};

interruptSignals signals;

// Console control events arrive on a thread of their own. Ctrl+C and Ctrl+Break interrupt. Closing
// the console terminates: Windows ends the process about 5 s after the event whatever the handler
// does, so the handler waits within that for the run's records only (the run stops at its next
// frame boundary and writes them), not for the whole run. CTRL_LOGOFF_EVENT and CTRL_SHUTDOWN_EVENT
// reach services only; the hidden window (win/endsession.h) hears a logoff or a shutdown.
BOOL WINAPI onConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: signals.interrupts.fetch_add(1); return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      signals.terminate.store(true);
      awaitRecords(signals);
      return TRUE;
    default: return FALSE;
  }
}

int consoleColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
  return int(info.srWindow.Right - info.srWindow.Left + 1);
}

// scan and update, unless they are asked for their help.
bool bluetoothCommand(const std::vector<std::string>& args) {
  if (args.empty() || (args[0] != "scan" && args[0] != "update")) return false;
  return std::ranges::none_of(args, [](const std::string& a) { return a == "--help" || a == "-h"; });
}

}  // namespace
}  // namespace tavo

extern "C" int wmain(int argc, wchar_t** argv) {
  tavo::loadDllsFromSystem32Only();
  tavo::installWindowsPlatform();
  // The program's texts are UTF-8; so is what the console shows and what it reads while the
  // command runs. The console is the operator's: its code pages go back as they were (0: none).
  const UINT outputPage = GetConsoleOutputCP();
  const UINT inputPage = GetConsoleCP();
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
  const bool terminal = _isatty(_fileno(stdout)) != 0;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  // A station's progress redraws several lines where the console takes escape sequences; the mode
  // is the operator's and goes back as it was.
  const tavo::consoleModes modes = terminal ? tavo::enableTerminalSequences(out) : tavo::consoleModes{};
  SetConsoleCtrlHandler(tavo::onConsoleControl, TRUE);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(tavo::windowsBluetooth::utf8(argv[i]));
  // JSON Lines end in LF alone: the C runtime's text mode would make each a CR LF.
  if (tavo::Result<tavo::cliArgs> a = tavo::parseCli(args, false); a && a->json) _setmode(_fileno(stdout), _O_BINARY);
  int status = tavo::exitUntouched;
  // The commands on Windows' Bluetooth refuse an old Windows plainly and pin the MTA before their
  // first job; the others need neither. They alone hear the session's end.
  const bool bluetooth = tavo::bluetoothCommand(args);
  if (tavo::Status started = bluetooth ? tavo::startWindowsRuntime() : tavo::ok(); !started) {
    std::cerr << "tavo-ota: " << started.error().text << "\n";
  } else {
    std::optional<tavo::endSessionWindow> sessionEnd;
    if (bluetooth) sessionEnd.emplace(tavo::signals);
    tavo::windowsBluetooth platform;
    tavo::cliIO io{std::cin, std::cout, std::cerr, terminal, terminal ? tavo::consoleColumns() : 0, &tavo::signals};
    io.vt = modes.vt;
    status = tavo::runCli(args, io, &platform);
  }
  tavo::signals.settled.store(true);
  std::cout.flush();
  std::cerr.flush();
  tavo::restoreConsoleMode(out, modes);
  if (outputPage) SetConsoleOutputCP(outputPage);
  if (inputPage) SetConsoleCP(inputPage);
  return status;
}
