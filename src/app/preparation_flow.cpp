#include "app/preparation_flow.h"

#include "app/actions.h"
#include "app/controls.h"
#include "app/layout.h"
#include "app/log.h"
#include "app/pairing_flow.h"
#include "app/state.h"
#include "app/version_input.h"
#include "pairing/enumerate.h"

namespace tavo {

prepState& prep() {
  static prepState s;
  return s;
}

void resetPrep() {
  prep() = prepState{};
  auto& h = prep().hooks;
  h.listBluetooth = listBluetooth;
  h.ensureBluetoothPair = ensureBluetoothPair;
  h.unpairBluetooth = unpairBluetooth;
}

void installPrepHooks() {
  auto& h = app().hooks;
  h.ready = [] { return prep().preparation.ready(); };
  h.paired = [] { return prep().preparation.paired; };
  h.version = [] { return prep().preparation.version; };
  h.refreshPrep = refreshPrep;
  h.repeatHID = repeatHID;
  h.handlePairEvent = handlePairEvent;
  h.refreshVersionInput = refreshVersionInput;
  h.recordVersion = recordVersion;
  h.advancePrep = advancePrep;
  h.confirmPair = confirmPair;
  h.refreshPairing = refreshPairing;
  h.returnToPrep = returnToPrep;
}

namespace {

bool page1Idle() { return app().currentPage == 1 && !app().busy; }

// The pair list box's selection when it names an entry of pairList, else -1.
int pairSelection() {
  int sel = ui().comboSelection(ctl::pairList);
  return sel >= 0 && sel < int(prep().pairList.size()) ? sel : -1;
}

std::string pairStatusLine() {
  const auto& s = prep();
  const auto& p = s.preparation;
  if (s.pairMode == "baseline") return "Windows: поиск сопряжённых и доступных устройств…";
  if (s.pairMode == "list") return "Windows: поиск Bluetooth Classic / BLE…";
  if (s.pairMode == "pair") return "Windows: проверка / сопряжение выбранного сканера…";
  if (s.pairMode == "unpair") return "Windows: удаление сопряжения выбранного сканера…";
  if (!p.paired) {
    if (!s.pairMessage.empty()) return s.pairMessage;
    return "Выберите сканер. Если он не сопряжён, можно выполнить сопряжение здесь.";
  }
  if (p.unpaired) return "Windows подтвердила удаление: " + app().confirmedScanner.label();
  if (s.operatorConfirmed) return "Подключение подтверждено оператором. Считайте SX32 с выбранного сканера.";
  return "Выбран: " + app().confirmedScanner.label();
}

struct step3Texts {
  const char* title;
  const char* text;
  const char* status;
  const char* button;
};

void refreshStep3(const std::string& code) {
  const auto& s = prep();
  const auto& p = s.preparation;
  static constexpr const char* closeTitle = "2. ЗАКРЫТЬ BLUETOOTH И УДАЛИТЬ СОПРЯЖЕНИЕ";
  static constexpr const char* closeText =
      "Считайте SX0F. После подтверждения программа удалит сопряжение выбранного сканера из Windows.";
  std::optional<step3Texts> t;
  if (p.version.empty()) {
    t = step3Texts{"2. ЗАКРЫТЬ BLUETOOTH-СОЕДИНЕНИЕ", "После фиксации версии отсканируйте SX0F (Close Bluetooth).",
                   "Сначала выполните шаги 1 и 2.", "SX0F выполнен — удалить связь"};
    set(ctl::sx0fPlaceholder, "Штрихкод SX0F откроется после\nфиксации версии SX32.");
  } else if (code == "SX0F" && s.pairMode == "unpair") {
    t = step3Texts{closeTitle, closeText, "Удаление сопряжения Windows…", "Удаление…"};
  } else if (code == "SX0F" && p.closed) {
    t = step3Texts{closeTitle, closeText, "Удаление не подтверждено. Повторите.", "Повторить удаление"};
  } else if (code == "SX0F") {
    t = step3Texts{closeTitle, closeText, "SX00 откроется после удаления связи.", "SX0F выполнен — удалить связь"};
  } else if (code == "SX00") {
    t = step3Texts{"3. ПЕРЕВЕСТИ СКАНЕР В BLUETOOTH-HID", "Отсканируйте SX00 (Bluetooth Keyboard) и подтвердите переключение.",
                   "Сопряжение Windows удалено.", "SX00 выполнен — далее"};
  }
  if (!t) return;  // all done: the texts stay as they were
  set(ctl::step3Title, t->title);
  set(ctl::step3Text, t->text);
  set(ctl::step3Status, t->status);
  set(ctl::advance, t->button);
}

}  // namespace

void refreshPrep() {
  for (int key : {ctl::versionField, ctl::recordVersion, ctl::advance, ctl::confirmPair, ctl::step3Title,
                  ctl::workflowLine})
    if (!ui().exists(key)) return;

  auto& s = prep();
  const auto& p = s.preparation;
  bool busy = app().busy;
  bool page1 = app().currentPage == 1;

  enable(ctl::pairInstructions, !busy);
  enable(ctl::bluetoothSettings, !busy);
  enable(ctl::pairList, !p.paired && !busy && !s.pairList.empty());
  enable(ctl::pairSearch, !busy);
  set(ctl::pairSearch, p.paired ? "Начать заново" : "Поиск");

  int sel = pairSelection();
  bool offerPairing = !p.paired && sel >= 0 && s.pairList[size_t(sel)].Unpaired;
  set(ctl::confirmPair, offerPairing ? "Выбрать / сопрячь" : "Подтвердить сканер");
  enable(ctl::confirmPair, !p.paired && !busy && sel >= 0);

  std::string field = textOf(ctl::versionField);
  bool fieldOpen = p.paired && !p.closed && !busy;
  enable(ctl::versionField, fieldOpen);
  enable(ctl::recordVersion, fieldOpen && validVersion(field));

  showControl(ctl::sx32Placeholder, !p.paired && page1);
  set(ctl::pairStatus, pairStatusLine());
  set(ctl::versionStatus, versionStatusText(p, field));
  set(ctl::workflowLine, "Подготовка: сопряжение → SX32 → SX0F → удаление связи → SX00");

  std::string code = p.nextCode();
  showControl(ctl::sx0fPlaceholder, code.empty() && page1);
  // With every step done there is nothing left to advance.
  enable(ctl::advance, !p.version.empty() && !busy && !code.empty());
  refreshStep3(code);

  if (p.paired != s.paintedPaired) {
    s.paintedPaired = p.paired;
    ui().invalidate(upperBarcodeArea);
  }
  if (code != s.paintedCode) {
    s.paintedCode = code;
    ui().invalidate(lowerBarcodeArea);
  }
}

void advancePrep() {
  if (!page1Idle()) return;
  auto& p = prep().preparation;
  std::string code = p.nextCode();
  if (code == "SX00") {
    int answer = box("Подтвердите, что SX00 уже отсканирован и сканер переведён в Bluetooth-HID.\nПерейти к поиску BLE?",
                     mb::yesNo | mb::iconQuestion | mb::defButton2);
    if (answer != button::yes || !p.confirmHID()) return;
    appendLog("SX00: оператор подтвердил переключение в Bluetooth-HID.");
    showPage(2);
    progress("Готово к поиску BLE", 0);
  } else if (code == "SX0F") {
    if (p.closed) {
      startUnpair();
    } else if (p.confirmClose()) {
      appendLog("SX0F: оператор подтвердил закрытие Bluetooth-соединения.");
      startUnpair();
    }
  }
}

void repeatHID() {
  auto& s = app();
  if (s.currentPage != 2 || !prep().preparation.ready() || s.busy || s.otaSucceeded || s.flashTouched) return;
  if (!prep().preparation.retryHID()) return;
  clearBLESelection();
  TimePoint now = clock().now();
  if (s.hooks.bleSearchEnded) s.hooks.bleSearchEnded(false, now);
  if (s.hooks.updateSearchRings) s.hooks.updateSearchRings(now);
  appendLog("Повтор SX00: выбранный сканер, SX32 и результат удаления сопряжения сохранены; BIN сохранён. "
            "Новый PairAsync не выполняется.");
  showPage(1);
  focus(ctl::advance);
  progress("Повторите SX00 и поиск BLE", 0);
}

void returnToPrep() {
  auto& s = app();
  if (s.busy) return;
  auto& ps = prep();
  ps.preparation = {};
  TimePoint now = clock().now();
  if (s.hooks.bleSearchEnded) s.hooks.bleSearchEnded(false, now);
  if (ps.hooks.pairSearchEnded) ps.hooks.pairSearchEnded(false, now);
  if (s.hooks.updateSearchRings) s.hooks.updateSearchRings(now);
  s.currentGuard.reset();
  s.watchdogFired = false;
  s.confirmedScanner = {};
  ps.operatorConfirmed = false;
  ps.pairBaseline.reset();
  ps.pairList.clear();
  ps.pairMode.clear();
  ps.pairMessage.clear();
  ps.unpairError.clear();
  ui().comboReset(ctl::pairList);
  s.bleListPicked = false;
  s.otaSucceeded = false;
  s.flashTouched = false;
  s.bleDevices.clear();
  s.firmwarePath.clear();
  s.firmwareSize = 0;
  ui().comboReset(ctl::bleList);
  set(ctl::bleList, "");
  set(ctl::firmwarePath, "");
  set(ctl::firmwareInfo, "Файл не выбран");
  set(ctl::versionField, "");

  progress("Готово к поиску BLE", 0);
  appendLog("Возврат к шагу 1 (сопряжение с ПК). Подтверждения, устройство и BIN сброшены.");
  showPage(1);
  startPairList(true);
}

void showPage(int n) {
  app().currentPage = n;
  for (const auto& c : controlTable()) showControl(c.key, c.page == 0 || c.page == n);
  refresh();
  ui().invalidate(wholeWindow);
  // Without a deployment target the instructions button is hidden; the Windows settings button
  // beside it is the operator's first step then.
  const int page1Focus = linkTargetSet(ctl::pairInstructions) ? ctl::pairInstructions : ctl::bluetoothSettings;
  focus(n == 1 ? page1Focus : ctl::bleSearch);
}

}  // namespace tavo
