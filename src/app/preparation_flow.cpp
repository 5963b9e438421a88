#include "app/preparation_flow.h"

#include "app/actions.h"
#include "app/controls.h"
#include "app/layout.h"
#include "app/log.h"
#include "app/pairing_flow.h"
#include "app/session.h"
#include "app/version_input.h"

namespace tavo {

namespace {

bool page1Idle(const scannerSession& s) { return s.app.currentPage == 1 && !s.app.busy; }

// The pair list box's selection when it names an entry of pairList, else -1.
int pairSelection(scannerSession& s) {
  int sel = s.ui().comboSelection(ctl::pairList);
  return sel >= 0 && sel < int(s.prep.pairList.size()) ? sel : -1;
}

std::string pairStatusLine(const scannerSession& ss) {
  const auto& s = ss.prep;
  const auto& p = s.preparation;
  switch (s.mode) {
    case pairMode::baseline: return "Windows: поиск сопряжённых и доступных устройств…";
    case pairMode::list: return "Windows: поиск Bluetooth Classic / BLE…";
    case pairMode::pair: return "Windows: проверка / сопряжение выбранного сканера…";
    case pairMode::unpair: return "Windows: удаление сопряжения выбранного сканера…";
    case pairMode::none: break;
  }
  if (!p.paired) {
    if (!s.pairMessage.empty()) return s.pairMessage;
    return "Выберите сканер. Если он не сопряжён, можно выполнить сопряжение здесь.";
  }
  if (p.unpaired) return "Windows подтвердила удаление: " + ss.app.confirmedScanner.label();
  if (s.operatorConfirmed) return "Подключение подтверждено оператором. Считайте SX32 с выбранного сканера.";
  return "Выбран: " + ss.app.confirmedScanner.label();
}

struct step3Texts {
  const char* title;
  const char* text;
  const char* status;
  const char* button;
};

void refreshStep3(scannerSession& ss, const std::string& code) {
  const auto& s = ss.prep;
  const auto& p = s.preparation;
  static constexpr const char* closeTitle = "2. ЗАКРЫТЬ BLUETOOTH И УДАЛИТЬ СОПРЯЖЕНИЕ";
  static constexpr const char* closeText =
      "Считайте SX0F. После подтверждения программа удалит сопряжение выбранного сканера из Windows.";
  std::optional<step3Texts> t;
  if (p.version.empty()) {
    t = step3Texts{"2. ЗАКРЫТЬ BLUETOOTH-СОЕДИНЕНИЕ", "После фиксации версии отсканируйте SX0F (Close Bluetooth).",
                   "Сначала выполните шаги 1 и 2.", "SX0F выполнен — удалить связь"};
    set(ss, ctl::sx0fPlaceholder, "Штрихкод SX0F откроется после\nфиксации версии SX32.");
  } else if (code == "SX0F" && s.mode == pairMode::unpair) {
    t = step3Texts{closeTitle, closeText, "Удаление сопряжения Windows…", "Удаление…"};
  } else if (code == "SX0F" && p.closed) {
    t = step3Texts{closeTitle, closeText, "Удаление не подтверждено. Повторите.", "Повторить удаление"};
  } else if (code == "SX0F") {
    t = step3Texts{closeTitle, closeText, "SX00 откроется после удаления связи.", "SX0F выполнен — удалить связь"};
  } else if (code == "SX00") {
    t = step3Texts{"3. ПЕРЕВЕСТИ СКАНЕР В BLUETOOTH-HID",
                   "Отсканируйте SX00 (Bluetooth Keyboard) и подтвердите переключение.", "Сопряжение Windows удалено.",
                   "SX00 выполнен — далее"};
  }
  if (!t) return;  // all done: the texts stay as they were
  set(ss, ctl::step3Title, t->title);
  set(ss, ctl::step3Text, t->text);
  set(ss, ctl::step3Status, t->status);
  set(ss, ctl::advance, t->button);
}

}  // namespace

void refreshPrep(scannerSession& ss) {
  for (int key :
       {ctl::versionField, ctl::recordVersion, ctl::advance, ctl::confirmPair, ctl::step3Title, ctl::workflowLine})
    if (!ss.ui().exists(key)) return;

  auto& s = ss.prep;
  const auto& p = s.preparation;
  bool busy = ss.app.busy;
  bool page1 = ss.app.currentPage == 1;

  enable(ss, ctl::pairInstructions, !busy);
  enable(ss, ctl::bluetoothSettings, !busy);
  enable(ss, ctl::pairList, !p.paired && !busy && !s.pairList.empty());
  enable(ss, ctl::pairSearch, !busy);
  set(ss, ctl::pairSearch, p.paired ? "Начать заново" : "Поиск");

  int sel = pairSelection(ss);
  bool offerPairing = !p.paired && sel >= 0 && s.pairList[size_t(sel)].Unpaired;
  set(ss, ctl::confirmPair, offerPairing ? "Выбрать / сопрячь" : "Подтвердить сканер");
  enable(ss, ctl::confirmPair, !p.paired && !busy && sel >= 0);

  std::string field = textOf(ss, ctl::versionField);
  bool fieldOpen = p.paired && !p.closed && !busy;
  enable(ss, ctl::versionField, fieldOpen);
  enable(ss, ctl::recordVersion, fieldOpen && validVersion(field));

  showControl(ss, ctl::sx32Placeholder, !p.paired && page1);
  set(ss, ctl::pairStatus, pairStatusLine(ss));
  set(ss, ctl::versionStatus, versionStatusText(p, field));
  set(ss, ctl::workflowLine, "Подготовка: сопряжение → SX32 → SX0F → удаление связи → SX00");

  std::string code = p.nextCode();
  showControl(ss, ctl::sx0fPlaceholder, code.empty() && page1);
  // With every step done there is nothing left to advance.
  enable(ss, ctl::advance, !p.version.empty() && !busy && !code.empty());
  refreshStep3(ss, code);

  if (p.paired != s.paintedPaired) {
    s.paintedPaired = p.paired;
    ss.ui().invalidate(upperBarcodeArea);
  }
  if (code != s.paintedCode) {
    s.paintedCode = code;
    ss.ui().invalidate(lowerBarcodeArea);
  }
}

void advancePrep(scannerSession& ss) {
  if (!page1Idle(ss)) return;
  auto& p = ss.prep.preparation;
  std::string code = p.nextCode();
  if (code == "SX00") {
    int answer =
        box(ss, "Подтвердите, что SX00 уже отсканирован и сканер переведён в Bluetooth-HID.\nПерейти к поиску BLE?",
            mb::yesNo | mb::iconQuestion | mb::defButton2);
    if (answer != button::yes || !p.confirmHID()) return;
    appendLog(ss, "SX00: оператор подтвердил переключение в Bluetooth-HID.");
    showPage(ss, 2);
    progress(ss, "Готово к поиску BLE", 0);
  } else if (code == "SX0F") {
    if (p.closed) {
      startUnpair(ss);
    } else if (p.confirmClose()) {
      appendLog(ss, "SX0F: оператор подтвердил закрытие Bluetooth-соединения.");
      startUnpair(ss);
    }
  }
}

void repeatHID(scannerSession& ss) {
  auto& s = ss.app;
  if (s.currentPage != 2 || !ss.prep.preparation.ready() || s.busy || s.otaSucceeded || s.flashTouched) return;
  if (!ss.prep.preparation.retryHID()) return;
  clearBLESelection(ss);
  TimePoint now = clock().now();
  if (ss.front.bleSearchEnded) ss.front.bleSearchEnded(false, now);
  if (ss.front.updateSearchRings) ss.front.updateSearchRings(now);
  appendLog(ss,
            "Повтор SX00: выбранный сканер, SX32 и результат удаления сопряжения сохранены; BIN сохранён. "
            "Новый PairAsync не выполняется.");
  showPage(ss, 1);
  focus(ss, ctl::advance);
  progress(ss, "Повторите SX00 и поиск BLE", 0);
}

void returnToPrep(scannerSession& ss) {
  auto& s = ss.app;
  if (s.busy) return;
  auto& ps = ss.prep;
  ps.preparation = {};
  TimePoint now = clock().now();
  if (ss.front.bleSearchEnded) ss.front.bleSearchEnded(false, now);
  if (ss.front.pairSearchEnded) ss.front.pairSearchEnded(false, now);
  if (ss.front.updateSearchRings) ss.front.updateSearchRings(now);
  s.currentGuard.reset();
  s.currentStop.reset();
  s.watchdogFired = false;
  s.confirmedScanner = {};
  ps.operatorConfirmed = false;
  ps.pairBaseline.reset();
  ps.pairList.clear();
  ps.mode = pairMode::none;
  ps.pairMessage.clear();
  ps.unpairError.clear();
  ss.ui().comboReset(ctl::pairList);
  s.bleListPicked = false;
  s.otaSucceeded = false;
  s.flashTouched = false;
  s.bleDevices.clear();
  s.firmwarePath.clear();
  s.firmwareSize = 0;
  ss.ui().comboReset(ctl::bleList);
  set(ss, ctl::bleList, "");
  set(ss, ctl::firmwarePath, "");
  set(ss, ctl::firmwareInfo, "Файл не выбран");
  set(ss, ctl::versionField, "");

  progress(ss, "Готово к поиску BLE", 0);
  appendLog(ss, "Возврат к шагу 1 (сопряжение с ПК). Подтверждения, устройство и BIN сброшены.");
  showPage(ss, 1);
  startPairList(ss, true);
}

void showPage(scannerSession& ss, int n) {
  ss.app.currentPage = n;
  for (const auto& c : controlTable()) showControl(ss, c.key, c.page == 0 || c.page == n);
  refresh(ss);
  ss.ui().invalidate(wholeWindow);
  // Without a deployment target the instructions button is hidden; the Windows settings button
  // beside it is the operator's first step then.
  const int page1Focus = linkTargetSet(ctl::pairInstructions) ? ctl::pairInstructions : ctl::bluetoothSettings;
  focus(ss, n == 1 ? page1Focus : ctl::bleSearch);
}

void assumePrepared(scannerSession& s, const pairedDevice& scanner, const std::string& version) {
  preparation& p = s.prep.preparation;
  p.confirmPair(scanner.ID.empty() ? std::string("-") : scanner.ID);
  p.record(version);
  p.confirmClose();
  p.confirmUnpaired();
  p.confirmHID();
  s.app.confirmedScanner = scanner;
  showPage(s, 2);
}

}  // namespace tavo
