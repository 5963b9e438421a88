#include "app/version_input.h"

#include "app/controls.h"
#include "app/log.h"
#include "app/preparation_flow.h"
#include "app/state.h"

namespace tavo {

namespace {

// The field takes input only in step 2, before SX0F, with no worker running.
bool fieldOpen() {
  const auto& p = prep().preparation;
  return app().currentPage == 1 && !app().busy && p.paired && !p.closed;
}

}  // namespace

void refreshVersionInput() {
  if (!fieldOpen() || !ui().exists(ctl::versionField)) return;
  auto& p = prep().preparation;
  std::string text = textOf(ctl::versionField);
  std::string before = p.version;
  p.edit(text);
  if (p.version != before) {  // the edit dropped the recorded version
    refreshPrep();
    return;
  }
  enable(ctl::recordVersion, validVersion(text));
  set(ctl::versionStatus, versionStatusText(p, text));
}

void recordVersion() {
  if (!fieldOpen()) return;
  auto& p = prep().preparation;
  if (p.record(textOf(ctl::versionField))) {
    appendLog("SX32: версия указана оператором: " + p.version);
    refreshPrep();
    focus(ctl::advance);
    return;
  }
  box("Считайте SX32 в поле версии или вставьте латинский ответ, а не саму команду.", mb::ok | mb::iconWarning);
  refreshPrep();
}

void disableVersionIME() {
  if (prep().hooks.disableVersionIME) prep().hooks.disableVersionIME();
}

versionKeyAction versionKey(bool isVersionField, uint32_t message, uintptr_t wParam, intptr_t lParam,
                            const keyStateFn& keyState) {
  const auto& p = prep().preparation;
  bool active = isVersionField && app().currentPage == 1 && !app().busy && p.paired;
  return decideVersionKey(active, message, wParam, lParam, keyState);
}

}  // namespace tavo
