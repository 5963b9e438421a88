#include "app/version_input.h"

#include "app/controls.h"
#include "app/log.h"
#include "app/preparation_flow.h"
#include "app/session.h"

namespace tavo {

namespace {

// The field takes input only in step 2, before SX0F, with no worker running.
bool fieldOpen(const scannerSession& s) {
  const auto& p = s.prep.preparation;
  return s.app.currentPage == 1 && !s.app.busy && p.paired && !p.closed;
}

}  // namespace

void refreshVersionInput(scannerSession& s) {
  if (!fieldOpen(s) || !s.ui().exists(ctl::versionField)) return;
  auto& p = s.prep.preparation;
  std::string text = textOf(s, ctl::versionField);
  std::string before = p.version;
  p.edit(text);
  if (p.version != before) {  // the edit dropped the recorded version
    refreshPrep(s);
    return;
  }
  enable(s, ctl::recordVersion, validVersion(text));
  set(s, ctl::versionStatus, versionStatusText(p, text));
}

void recordVersion(scannerSession& s) {
  if (!fieldOpen(s)) return;
  auto& p = s.prep.preparation;
  if (p.record(textOf(s, ctl::versionField))) {
    appendLog(s, "SX32: версия указана оператором: " + p.version);
    refreshPrep(s);
    focus(s, ctl::advance);
    return;
  }
  box(s, "Считайте SX32 в поле версии или вставьте латинский ответ, а не саму команду.", mb::ok | mb::iconWarning);
  refreshPrep(s);
}

void disableVersionIME(scannerSession& s) {
  if (s.front.disableVersionIME) s.front.disableVersionIME();
}

versionKeyAction versionKey(const scannerSession& s, bool isVersionField, uint32_t message, uintptr_t wParam,
                            intptr_t lParam, const keyStateFn& keyState) {
  const auto& p = s.prep.preparation;
  bool active = isVersionField && s.app.currentPage == 1 && !s.app.busy && p.paired;
  return decideVersionKey(active, message, wParam, lParam, keyState);
}

}  // namespace tavo
