// The process entry of the training program: the program itself, with the world behind the
// platform seam simulated (a PC with Bluetooth devices, the scanner and its module), so that an
// operator can practise the whole preparation and update without a scanner.
//
//   SORNVAL_OTA_TRAINING.exe [scenario] [--speed=N]
//
// scenario: default, stall or hang (see sim/world/training.h); --speed: simulated seconds per
// real second, instead of the scenario's own pace. "--self-test" as the first argument runs the
// self-test, as the program does.

#include <windows.h>

#include <cwchar>
#include <string>
#include <string_view>

#include "base/format.h"
#include "ota/selftest.h"
#include "sim/rt/fakes.h"
#include "sim/rt/runtime.h"
#include "sim/world/training.h"
#include "sim/world/training_clock.h"
#include "win/dlls.h"
#include "win/main.h"
#include "win/seam.h"
#include "win/window.h"

namespace {

struct options {
  std::string scenario;
  double speed = 0;  // 0: the scenario's own
  std::string error;
};

options parse(int argc, wchar_t** argv) {
  options o;
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view a(argv[i]);
    if (i == 1 && a == L"--self-test") return o;
    if (a.starts_with(L"--speed=")) {
      const std::wstring v(a.substr(8));
      wchar_t* end = nullptr;
      const double s = std::wcstod(v.c_str(), &end);
      if (v.empty() || *end != L'\0' || !(s > 0 && s <= 100)) o.error = "--speed: ожидается число больше 0 и не больше 100";
      else o.speed = s;
    } else if (o.scenario.empty() && !a.starts_with(L"-")) {
      o.scenario = tavo::narrow(a);
    } else {
      o.error = "неизвестный аргумент: " + tavo::narrow(a);
    }
  }
  return o;
}

int refuse(const std::string& text) {
  MessageBoxW(nullptr, tavo::u(text).c_str(), L"SORNVAL TAVO OTA UPGRADE", MB_OK | MB_ICONERROR);
  return 2;
}

}  // namespace

extern "C" int wmain(int argc, wchar_t** argv) {
  using namespace tavo;
  loadDllsFromSystem32Only();
  const options o = parse(argc, argv);
  if (!o.error.empty()) return refuse("Тренировка: " + o.error);
  auto scenario = sim::trainingScenarioNamed(o.scenario);
  if (!scenario) return refuse(fmt("Тренировка: %v", scenario.error()));

  setPlatform(&sim::simPlatform());
  sim::resetRuntime();
  sim::registerBufferClass();
  // The clock and the world live as long as the process: a worker may still be inside a
  // simulated platform call when the window closes, and the process ends without waiting for it.
  auto* paced = new sim::pacedClock(o.speed > 0 ? o.speed : scenario->speed);
  setClock(paced->clock());
  new sim::trainingWorld(std::move(*scenario), paced->clock());
  return tavo::main(tavo::selfTest);
}
