// tavo-ota.exe: the command line on Windows' own Bluetooth, for service benches. The same
// commands as natively, on the real platform seam; nothing of the simulated world is linked.

#include <windows.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "cli.h"
#include "win/dlls.h"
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
  bool verdict(std::span<const uint8_t>, bool, std::vector<std::string>&) override { return true; }
};

// The program's texts are UTF-8; so is what the console shows and what it reads while the command
// runs. The console is the operator's: its code pages go back as they were (0: none).
struct consolePages {
  UINT output = GetConsoleOutputCP();
  UINT input = GetConsoleCP();
  consolePages() {
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
  }
  ~consolePages() {
    if (output) SetConsoleOutputCP(output);
    if (input) SetConsoleCP(input);
  }
  consolePages(const consolePages&) = delete;
  consolePages& operator=(const consolePages&) = delete;
};

// scan and update, unless they are asked for their help.
bool bluetoothCommand(const std::vector<std::string>& args) {
  if (args.empty() || (args[0] != "scan" && args[0] != "update")) return false;
  return std::ranges::none_of(args, [](const std::string& a) { return a == "--help" || a == "-h"; });
}

std::string utf8(const wchar_t* w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string s(size_t(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  return s;
}

}  // namespace
}  // namespace tavo

extern "C" int wmain(int argc, wchar_t** argv) {
  tavo::loadDllsFromSystem32Only();
  tavo::installWindowsPlatform();
  const tavo::consolePages utf8Console;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(tavo::utf8(argv[i]));
  int status = tavo::exitUntouched;
  // The commands on Windows' Bluetooth refuse an old Windows plainly and pin the MTA before their
  // first job; the others need neither.
  if (tavo::Status started = tavo::bluetoothCommand(args) ? tavo::startWindowsRuntime() : tavo::ok(); !started) {
    std::cerr << "tavo-ota: " << started.error().text << "\n";
  } else {
    tavo::windowsBluetooth bluetooth;
    const bool terminal = _isatty(_fileno(stdout)) != 0;
    status = tavo::runCli(args, {std::cin, std::cout, std::cerr, terminal}, &bluetooth);
  }
  std::cout.flush();
  std::cerr.flush();
  return status;
}
