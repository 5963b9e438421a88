// The process entry of the training program: the program itself, with the world behind the
// platform seam simulated (a PC with Bluetooth devices, the scanner and its module), so that an
// operator can practise the whole preparation and update without a scanner.
//
//   SORNVAL_OTA_TRAINING.exe [default | FAULT[,FAULT...]] [--speed=N]
//
// FAULT: a fault of the catalogue (sim/world/faults.h), e.g. stall or hang; --speed: simulated
// seconds per real second, instead of the world's own pace. "--self-test" as the first argument
// runs the self-test, as the program does.

#include <windows.h>

#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "app/selftest.h"
#include "sim/rt/fakes.h"
#include "sim/rt/runtime.h"
#include "sim/world/faults.h"
#include "sim/world/world.h"
#include "sim/world/training_clock.h"
#include "win/dlls.h"
#include "win/main.h"
#include "win/seam.h"
#include "win/window.h"

namespace {

struct options {
  std::vector<std::string> faults;
  bool named = false;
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
      if (v.empty() || *end != L'\0' || !(s > 0 && s <= 100))
        o.error = "--speed: ожидается число больше 0 и не больше 100";
      else o.speed = s;
    } else if (!o.named && !a.starts_with(L"-")) {
      o.named = true;
      const std::string names = tavo::narrow(a);
      for (size_t at = 0; names != "default" && at <= names.size();) {
        const size_t comma = std::min(names.find(',', at), names.size());
        o.faults.push_back(names.substr(at, comma - at));
        at = comma + 1;
      }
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
  sim::worldSetup world = sim::standardWorld();
  for (const std::string& f : o.faults)
    if (!sim::findFault(f)) return refuse("Тренировка: неизвестный сценарий: " + f);
  (void)sim::applyFaults(world, o.faults);
  const tavo::trainingNotes notes{.version = world.version};

  setPlatform(&sim::simPlatform());
  sim::resetRuntime();
  sim::registerBufferClass();
  // The clock and the world live as long as the process: a worker may still be inside a
  // simulated platform call when the window closes, and the process ends without waiting for it.
  auto* paced = new sim::pacedClock(o.speed > 0 ? o.speed : world.speed);
  setClock(paced->clock());
  new sim::simWorld(std::move(world), paced->clock());
  return tavo::main(tavo::selfTest, &notes);
}
