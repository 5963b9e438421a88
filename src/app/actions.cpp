#include "app/actions.h"

#include "app/controls.h"
#include "app/preparation_flow.h"
#include "app/session.h"
#include "base/format.h"
#include "ble/target.h"

namespace tavo {

Result<device> chosen(scannerSession& s) {
  int index = s.app.bleListPicked ? s.ui().comboSelection(ctl::bleList) : -1;
  return resolveBLEDevice(s.app.bleDevices, index, textOf(s, ctl::bleList));
}

bool listedAddress(const scannerSession& s, uint64_t address) {
  for (const auto& d : s.app.bleDevices)
    if (!d.Remembered && d.Address == address) return true;
  return false;
}

actions currentActions(scannerSession& s) {
  const appState& a = s.app;
  actions r;
  r.search = page2Open(s) && ready(s) && !a.busy && !a.otaSucceeded;
  if (!r.search) return r;
  auto target = chosen(s);
  bool targetOK = target && !target->Remembered && target->Address != 0 && listedAddress(s, target->Address);
  r.browse = targetOK;
  r.start = r.browse && !a.firmwarePath.empty() && a.firmwareSize >= 1 && a.firmwareSize <= maxFirmwareSize;
  return r;
}

void refresh(scannerSession& s) {
  const appState& a = s.app;
  if (a.currentPage == 1) refreshPrep(s);
  actions r = currentActions(s);
  enable(s, ctl::bleSearch, r.search);
  enable(s, ctl::bleList, r.search);
  enable(s, ctl::verbose, r.search);
  enable(s, ctl::clearLog, !a.busy);
  enable(s, ctl::browse, r.browse);
  enable(s, ctl::startOTA, r.start);

  bool page2 = page2Open(s);
  bool clean = !a.otaSucceeded && !a.flashTouched;
  enable(s, ctl::repeatSX00, page2 && ready(s) && !a.busy && clean);
  showControl(s, ctl::repeatSX00, page2 && clean);

  bool back = page2 && !a.busy && a.otaSucceeded;
  enable(s, ctl::backToStart, back);
  showControl(s, ctl::backToStart, back);
  showControl(s, ctl::otaWarning, page2 && !back);

  // Link buttons without a deployment target stay hidden (page 0 shows the other two always).
  showControl(s, ctl::helpLink, true);
  showControl(s, ctl::mailLink, true);
  if (!linkTargetSet(ctl::pairInstructions)) showControl(s, ctl::pairInstructions, false);
}

void progress(scannerSession& s, const std::string& text, int percent) {
  set(s, ctl::statusLine, text);
  set(s, ctl::percentLabel, fmt("%d%%", percent));
  s.ui().setProgress(ctl::progressBar, percent);
}

void clearBLESelection(scannerSession& s) {
  s.app.bleListPicked = false;
  s.app.bleDevices.clear();
  s.ui().comboReset(ctl::bleList);
  set(s, ctl::bleList, "");
}

}  // namespace tavo
