#include "app/pairing_flow.h"

#include "app/controls.h"
#include "app/log.h"
#include "app/preparation_flow.h"
#include "app/state.h"
#include "app/workers.h"
#include "base/format.h"
#include "pairing/status.h"

namespace tavo {

namespace {

int pairSelection() {
  int sel = ui().comboSelection(ctl::pairList);
  return sel >= 0 && sel < int(prep().pairList.size()) ? sel : -1;
}

void updateRings(TimePoint now) {
  if (app().hooks.updateSearchRings) app().hooks.updateSearchRings(now);
}

void pairSearchEnded(bool completed) {
  TimePoint now = clock().now();
  if (prep().hooks.pairSearchEnded) prep().hooks.pairSearchEnded(completed, now);
  updateRings(now);
}

using rtFn = std::function<Status(const std::function<Status()>&)>;

// Runs a pairing worker body with the Windows Runtime of its thread; the status stays -1 when
// the body never ran.
pairOutcome underRT(const rtFn& withRT, const std::function<pairOutcome()>& body) {
  pairOutcome out;
  auto run = [&]() -> Status {
    pairOutcome r = body();
    out.status = r.status;
    if (r.err) return fail(*r.err);
    return ok();
  };
  Status st = withRT ? withRT(run) : run();
  if (!st) out.err = st.error();
  return out;
}

void onUnpairDone(const uiEvent& e) {
  auto& s = prep();
  auto& p = s.preparation;
  bool accepted = !e.err && p.paired && !p.targetID.empty() && p.targetID == e.targetID && !p.version.empty() &&
                  p.closed && (e.pairStatus == 0 || e.pairStatus == 1) && p.confirmUnpaired();
  if (!accepted) {
    s.unpairError = e.err ? e.err->text : "Несовпадение ID или неподтверждённый статус Windows";
    appendLog("Удаление сопряжения: ОШИБКА: " + s.unpairError);
    refreshPrep();
    box("Windows не подтвердила удаление выбранного сопряжения.\n" + s.unpairError +
            "\n\nSX00 заблокирован. Проверьте Bluetooth, затем повторите удаление. Если устройство уже исчезло и "
            "ошибка сохраняется, начните подготовку заново.",
        mb::ok | mb::iconWarning);
    return;
  }
  app().confirmedScanner.Unpaired = true;
  updateConfirmedPairLabel();
  appendLog("Удаление сопряжения: OK; ID=" + e.targetID + "; " + unpairStatusText(e.pairStatus));
  refreshPrep();
  focus(ctl::advance);
}

void onPairConfirmDone(const uiEvent& e) {
  auto& s = prep();
  auto& scanner = app().confirmedScanner;
  bool accepted = !e.err && (e.pairStatus == 0 || e.pairStatus == 3) && !e.targetID.empty() && e.targetID == scanner.ID;
  if (!accepted) {
    std::string reason = "Windows не подтвердила сопряжение выбранного сканера.";
    if (e.err) reason += "\n" + e.err->text;
    appendLog("Сопряжение: ОШИБКА: " + reason);
    scanner = {};
    s.pairMessage = "Сопряжение не подтверждено. Повторите поиск или используйте Bluetooth Windows.";
    refreshPrep();
    int answer = box(reason +
                         "\n\nПроверьте, что сканер включён и находится в режиме сопряжения. Если связь уже есть, не "
                         "удаляйте её.\n\nОткрыть Bluetooth Windows? После подключения вернитесь в программу и нажмите "
                         "«Поиск».\n\nНикакие сопряжения не удалены.",
                     mb::question);
    if (answer == button::yes) openSupport("ms-settings:bluetooth");
    return;
  }
  scanner.Unpaired = false;
  updateConfirmedPairLabel();
  s.preparation.confirmPair(e.targetID);
  appendLog(fmt("Шаг 1: подтверждён сканер: %s; %s; ID=%s; %s", scanner.Name, scanner.Transport, scanner.ID,
                pairStatusText(e.pairStatus)));
  refreshPrep();
  focus(ctl::versionField);
}

void onListingDone(const uiEvent& e) {
  auto& s = prep();
  bool initial = e.kind == kind::pairBaselineDone;
  bool complete = !e.err;
  pairSearchEnded(complete);

  pairListPrep r = preparePairList(s.pairBaseline, e.pairs, initial, complete, e.targetID);
  s.pairBaseline = r.baseline;
  s.pairList.clear();
  ui().comboReset(ctl::pairList);
  if (e.err) appendLog("Windows список (неполный): " + e.err->text);

  for (const auto& d : r.list) {
    if (ui().comboAdd(ctl::pairList, d.label()) != int(s.pairList.size())) {
      // Rows and entries must never disagree: an empty list is safer than a shifted one.
      s.pairList.clear();
      pairSearchEnded(false);
      ui().comboReset(ctl::pairList);
      s.pairMessage = "Ошибка заполнения списка. Обновите список.";
      appendLog("Windows: ошибка ComboBox; выбор сброшен, удаление заблокировано.");
      refreshPrep();
      return;
    }
    s.pairList.push_back(d);
  }
  appendLog(fmt("Windows: %d Bluetooth-устройств в списке (initial=%t, complete=%t).", s.pairList.size(), initial,
                complete));

  int count[2][2] = {};  // [unpaired][BLE]
  for (const auto& d : s.pairList) {
    if (d.Transport == "Classic") ++count[d.Unpaired][0];
    else if (d.Transport == "BLE") ++count[d.Unpaired][1];
  }
  std::string summary = fmt("Сопряжены: Classic %d / BLE %d  |  Не сопряжены: Classic %d / BLE %d", count[0][0],
                            count[0][1], count[1][0], count[1][1]);

  int sel = r.index;
  if (sel >= 0) ui().comboSelect(ctl::pairList, sel);

  if (s.pairList.empty() && e.err) s.pairMessage = "Ошибка получения списка. Проверьте Bluetooth и обновите список.";
  else if (s.pairList.empty())
    s.pairMessage = "Нет устройств. Включите сканер, активируйте режим сопряжения и повторите поиск.";
  else if (e.err) s.pairMessage = summary + ". Неполный список.";
  else if (sel < 0) s.pairMessage = summary + ". Выберите сканер.";
  else if (!e.targetID.empty()) s.pairMessage = summary + ". Выбор сохранён.";
  else {
    s.pairMessage = "Найдено новое сопряжение. Проверьте выбор и подтвердите сканер.";
    appendLog("Windows: предложено новое сопряжение: " + s.pairList[size_t(sel)].label());
  }

  refreshPrep();
  if (sel >= 0) focus(ctl::confirmPair);
  else focus(s.pairList.empty() ? ctl::pairSearch : ctl::pairList);

  if (e.err && s.pairList.empty())
    box("Не удалось получить список Bluetooth-устройств.\n" + e.err->text +
            "\nУдаление не выполнялось. Сохраните журнал при повторной ошибке.",
        mb::ok | mb::iconWarning);
}

}  // namespace

void startPairList(bool baseline) {
  auto& a = app();
  auto& s = prep();
  if (a.busy || a.currentPage != 1 || s.preparation.paired) return;
  int sel = pairSelection();
  std::string previous = sel >= 0 ? s.pairList[size_t(sel)].ID : std::string();

  a.busy = true;
  TimePoint now = clock().now();
  if (s.hooks.pairSearchStarted) s.hooks.pairSearchStarted(now);
  updateRings(now);

  s.pairList.clear();
  ui().comboReset(ctl::pairList);

  std::string k = kind::pairListDone;
  s.pairMode = "list";
  if (baseline) {
    s.pairMode = "baseline";
    s.pairBaseline.reset();
    k = kind::pairBaselineDone;
  }
  appendLog("Windows: " + s.pairMode + " — поиск сопряжённых и доступных Bluetooth Classic / BLE.");
  refreshPrep();

  startWorker([list = s.hooks.listBluetooth, k, previous] {
    pairRows r;
    if (list) r = list(workerLog);
    else r.err = makeError("Windows: список устройств недоступен");
    uiEvents().post(uiEvent{.kind = k, .err = std::move(r.err), .pairs = std::move(r.rows), .targetID = previous});
  });
}

void refreshPairing() {
  if (!prep().preparation.paired) {
    startPairList(false);
    return;
  }
  int answer = box("Начать подготовку заново? Текущий выбор устройства и подтверждения будут сброшены. Журнал сохранится.",
                   mb::question);
  if (answer == button::yes) returnToPrep();
}

void confirmPair() {
  auto& a = app();
  auto& s = prep();
  if (a.currentPage != 1 || a.busy || s.preparation.paired) return;
  if (s.pairList.empty()) {
    startPairList(false);
    return;
  }
  int sel = pairSelection();
  if (sel < 0) return;
  pairedDevice dev = s.pairList[size_t(sel)];
  if (dev.ID.empty()) return;

  std::string summary = fmt("Выбранный сканер:\n\n%s\nТип: %s\nID: %s\n\n", dev.Name, dev.Transport, dev.ID);
  s.operatorConfirmed = false;

  if (dev.Unpaired) {
    int answer = box(summary +
                         "Windows сообщает, что устройство не сопряжено.\n\nЕсли именно этот сканер УЖЕ подключён по "
                         "Bluetooth-HID к данному ПК и передаёт данные, нажмите «Да» для использования существующего "
                         "подключения без нового сопряжения.\n\n«Нет» — выполнить новое сопряжение с выбранным "
                         "сканером.\n«Отмена» — вернуться к списку.\n\nНе выбирайте мышь, клавиатуру или другое "
                         "устройство.",
                     mb::yesNoCancel | mb::iconQuestion | mb::defButton3);
    if (dev.Transport != "BLE" && dev.Transport != "Classic") return;
    if (answer == button::yes) {
      a.confirmedScanner = dev;
      s.operatorConfirmed = true;
      s.preparation.confirmPair(dev.ID);
      appendLog("Шаг 1: оператор подтвердил существующее подключение; Windows IsPaired не подтверждён; PairAsync не "
                "вызван. " + dev.Name + "; ID=" + dev.ID);
      refreshPrep();
      focus(ctl::versionField);
      return;
    }
    if (answer != button::no) return;
  } else {
    int answer = box(summary +
                         "Существующее сопряжение сохранится. Удаление связи произойдёт только после SX0F и отдельного "
                         "подтверждения.\n\nПодтвердить сканер?",
                     mb::question);
    if (answer != button::yes) return;
  }

  a.busy = true;
  s.pairMode = "pair";
  a.confirmedScanner = dev;
  refreshPrep();

  startWorker([pair = s.hooks.ensureBluetoothPair, rt = a.hooks.withRT, dev] {
    pairOutcome r = underRT(rt, [&] {
      if (!pair) return pairOutcome{.err = makeError("Windows: сопряжение недоступно")};
      return pair(dev, dev.Unpaired, workerLog);
    });
    uiEvents().post(uiEvent{.kind = kind::pairConfirmDone, .err = std::move(r.err), .targetID = dev.ID,
                            .pairStatus = r.status});
  });
}

void startUnpair() {
  auto& a = app();
  auto& s = prep();
  const auto& p = s.preparation;
  if (a.busy || a.currentPage != 1 || !p.paired || !p.closed || p.unpaired || p.version.empty() ||
      a.confirmedScanner.ID.empty() || a.confirmedScanner.ID != p.targetID)
    return;
  a.busy = true;
  s.pairMode = "unpair";
  s.unpairError.clear();
  appendLog("Удаление сопряжения: " + a.confirmedScanner.Name + "; ID=" + a.confirmedScanner.ID);
  refreshPrep();

  startWorker([unpair = s.hooks.unpairBluetooth, rt = a.hooks.withRT, dev = a.confirmedScanner] {
    pairOutcome r = underRT(rt, [&] {
      if (!unpair) return pairOutcome{.err = makeError("Windows: удаление сопряжения недоступно")};
      return unpair(dev, workerLog);
    });
    uiEvents().post(uiEvent{.kind = kind::unpairDone, .err = std::move(r.err), .targetID = dev.ID,
                            .pairStatus = r.status});
  });
}

void handlePairEvent(const uiEvent& e) {
  app().busy = false;
  prep().pairMode.clear();
  if (e.kind == kind::unpairDone) onUnpairDone(e);
  else if (e.kind == kind::pairConfirmDone) onPairConfirmDone(e);
  else if (e.kind == kind::pairBaselineDone || e.kind == kind::pairListDone) onListingDone(e);
}

void updateConfirmedPairLabel() {
  auto& s = prep();
  const auto& scanner = app().confirmedScanner;
  size_t i = 0;
  while (i < s.pairList.size() && s.pairList[i].ID != scanner.ID) ++i;
  if (i == s.pairList.size()) return;
  s.pairList[i] = scanner;
  const int row = int(i);
  // The list box must still hold exactly the rows of pairList, or the row would land elsewhere.
  if (ui().comboDelete(ctl::pairList, row) == int(s.pairList.size()) - 1 &&
      ui().comboInsert(ctl::pairList, row, scanner.label()) == row) {
    ui().comboSelect(ctl::pairList, row);
    return;
  }
  s.pairList.clear();
  ui().comboReset(ctl::pairList);
  appendLog("Windows: ComboBox обновить не удалось; подтверждённый ID сохранён.");
}

}  // namespace tavo
