#include "app/actions.h"

#include "app/controls.h"
#include "app/state.h"
#include "base/format.h"
#include "ble/target.h"

namespace tavo {

Result<device> chosen() {
  auto& s = app();
  int index = s.bleListPicked ? ui().comboSelection(ctl::bleList) : -1;
  return resolveBLEDevice(s.bleDevices, index, textOf(ctl::bleList));
}

bool listedAddress(uint64_t address) {
  for (const auto& d : app().bleDevices)
    if (!d.Remembered && d.Address == address) return true;
  return false;
}

actions currentActions() {
  auto& s = app();
  actions a;
  a.search = page2Open() && ready() && !s.busy && !s.otaSucceeded;
  if (!a.search) return a;
  auto target = chosen();
  bool targetOK = target && !target->Remembered && target->Address != 0 && listedAddress(target->Address);
  a.browse = targetOK;
  a.start = a.browse && !s.firmwarePath.empty() && s.firmwareSize >= 1 && s.firmwareSize <= maxFirmwareSize;
  return a;
}

void refresh() {
  auto& s = app();
  if (s.currentPage == 1 && s.hooks.refreshPrep) s.hooks.refreshPrep();
  actions a = currentActions();
  enable(ctl::bleSearch, a.search);
  enable(ctl::bleList, a.search);
  enable(ctl::verbose, a.search);
  enable(ctl::clearLog, !s.busy);
  enable(ctl::browse, a.browse);
  enable(ctl::startOTA, a.start);

  bool page2 = page2Open();
  bool clean = !s.otaSucceeded && !s.flashTouched;
  enable(ctl::repeatSX00, page2 && ready() && !s.busy && clean);
  showControl(ctl::repeatSX00, page2 && clean);

  bool back = page2 && !s.busy && s.otaSucceeded;
  enable(ctl::backToStart, back);
  showControl(ctl::backToStart, back);
  showControl(ctl::otaWarning, page2 && !back);

  // Link buttons without a deployment target stay hidden (page 0 shows the other two always).
  showControl(ctl::helpLink, true);
  showControl(ctl::mailLink, true);
  if (!linkTargetSet(ctl::pairInstructions)) showControl(ctl::pairInstructions, false);
}

void progress(const std::string& text, int percent) {
  set(ctl::statusLine, text);
  set(ctl::percentLabel, fmt("%d%%", percent));
  ui().setProgress(ctl::progressBar, percent);
}

void clearBLESelection() {
  auto& s = app();
  if (s.hooks.clearBLESelection) {
    s.hooks.clearBLESelection();
    return;
  }
  s.bleListPicked = false;
  s.bleDevices.clear();
  ui().comboReset(ctl::bleList);
  set(ctl::bleList, "");
}

}  // namespace tavo
