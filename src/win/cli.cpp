// tavo-ota.exe: the command line on Windows' own Bluetooth, for service benches. The same
// commands as natively, on the real platform seam; nothing of the simulated world is linked.

#include <windows.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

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
  // The program's texts are UTF-8; so is what the console shows and what it reads while the
  // command runs. The console is the operator's: its code pages go back as they were (0: none).
  const UINT outputPage = GetConsoleOutputCP();
  const UINT inputPage = GetConsoleCP();
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(tavo::utf8(argv[i]));
  tavo::windowsBluetooth bluetooth;
  const bool terminal = _isatty(_fileno(stdout)) != 0;
  const int status = tavo::runCli(args, {std::cin, std::cout, std::cerr, terminal}, &bluetooth);
  std::cout.flush();
  std::cerr.flush();
  if (outputPage) SetConsoleOutputCP(outputPage);
  if (inputPage) SetConsoleCP(inputPage);
  return status;
}
