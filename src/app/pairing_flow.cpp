#include "app/pairing_flow.h"

#include "app/controls.h"
#include "app/log.h"
#include "app/preparation_flow.h"
#include "app/session.h"
#include "base/format.h"
#include "pairing/status.h"

namespace tavo {

namespace {

int pairSelection(scannerSession& s) {
  int sel = s.ui().comboSelection(ctl::pairList);
  return sel >= 0 && sel < int(s.prep.pairList.size()) ? sel : -1;
}

void updateRings(scannerSession& s, TimePoint now) {
  if (s.front.updateSearchRings) s.front.updateSearchRings(now);
}

void pairSearchEnded(scannerSession& s, bool completed) {
  TimePoint now = clock().now();
  if (s.front.pairSearchEnded) s.front.pairSearchEnded(completed, now);
  updateRings(s, now);
}

// Runs a pairing worker body with the Windows Runtime of its thread; the status stays -1 when
// the body never ran.
pairOutcome underRT(systemOps& ops, const std::function<pairOutcome()>& body) {
  pairOutcome out;
  Status st = ops.withRT([&]() -> Status {
    pairOutcome r = body();
    out.status = r.status;
    if (r.err) return fail(*r.err);
    return ok();
  });
  if (!st) out.err = st.error();
  return out;
}

void onUnpairDone(scannerSession& ss, const ev::unpairDone& e) {
  auto& s = ss.prep;
  auto& p = s.preparation;
  bool accepted = !e.err && p.paired && !p.targetID.empty() && p.targetID == e.targetID && !p.version.empty() &&
                  p.closed && (e.pairStatus == 0 || e.pairStatus == 1) && p.confirmUnpaired();
  if (!accepted) {
    s.unpairError = e.err ? e.err->text : "Несовпадение ID или неподтверждённый статус Windows";
    appendLog(ss, "Удаление сопряжения: ОШИБКА: " + s.unpairError);
    refreshPrep(ss);
    box(ss,
        "Windows не подтвердила удаление выбранного сопряжения.\n" + s.unpairError +
            "\n\nSX00 заблокирован. Проверьте Bluetooth, затем повторите удаление. Если устройство уже исчезло и "
            "ошибка сохраняется, начните подготовку заново.",
        mb::ok | mb::iconWarning);
    return;
  }
  ss.app.confirmedScanner.Unpaired = true;
  updateConfirmedPairLabel(ss);
  appendLog(ss, "Удаление сопряжения: OK; ID=" + e.targetID + "; " + unpairStatusText(e.pairStatus));
  refreshPrep(ss);
  focus(ss, ctl::advance);
}

void onPairConfirmDone(scannerSession& ss, const ev::pairConfirmDone& e) {
  auto& s = ss.prep;
  auto& scanner = ss.app.confirmedScanner;
  bool accepted = !e.err && (e.pairStatus == 0 || e.pairStatus == 3) && !e.targetID.empty() && e.targetID == scanner.ID;
  if (!accepted) {
    std::string reason = "Windows не подтвердила сопряжение выбранного сканера.";
    if (e.err) reason += "\n" + e.err->text;
    appendLog(ss, "Сопряжение: ОШИБКА: " + reason);
    scanner = {};
    s.pairMessage = "Сопряжение не подтверждено. Повторите поиск или используйте Bluetooth Windows.";
    refreshPrep(ss);
    int answer = box(ss,
                     reason +
                         "\n\nПроверьте, что сканер включён и находится в режиме сопряжения. Если связь уже есть, не "
                         "удаляйте её.\n\nОткрыть Bluetooth Windows? После подключения вернитесь в программу и нажмите "
                         "«Поиск».\n\nНикакие сопряжения не удалены.",
                     mb::question);
    if (answer == button::yes) openSupport(ss, "ms-settings:bluetooth");
    return;
  }
  scanner.Unpaired = false;
  updateConfirmedPairLabel(ss);
  s.preparation.confirmPair(e.targetID);
  appendLog(ss, fmt("Шаг 1: подтверждён сканер: %s; %s; ID=%s; %s", scanner.Name, scanner.Transport, scanner.ID,
                    pairStatusText(e.pairStatus)));
  refreshPrep(ss);
  focus(ss, ctl::versionField);
}

void onListingDone(scannerSession& ss, const ev::pairListing& e, bool initial) {
  auto& s = ss.prep;
  bool complete = !e.err;
  pairSearchEnded(ss, complete);

  pairListPrep r = preparePairList(s.pairBaseline, e.pairs, initial, complete, e.targetID);
  s.pairBaseline = r.baseline;
  s.pairList.clear();
  ss.ui().comboReset(ctl::pairList);
  if (e.err) appendLog(ss, "Windows список (неполный): " + e.err->text);

  for (const auto& d : r.list) {
    if (ss.ui().comboAdd(ctl::pairList, d.label()) != int(s.pairList.size())) {
      // Rows and entries must never disagree: an empty list is safer than a shifted one.
      s.pairList.clear();
      pairSearchEnded(ss, false);
      ss.ui().comboReset(ctl::pairList);
      s.pairMessage = "Ошибка заполнения списка. Обновите список.";
      appendLog(ss, "Windows: ошибка ComboBox; выбор сброшен, удаление заблокировано.");
      refreshPrep(ss);
      return;
    }
    s.pairList.push_back(d);
  }
  appendLog(ss, fmt("Windows: %d Bluetooth-устройств в списке (initial=%t, complete=%t).", s.pairList.size(), initial,
                    complete));

  int count[2][2] = {};  // [unpaired][BLE]
  for (const auto& d : s.pairList) {
    if (d.Transport == "Classic") ++count[d.Unpaired][0];
    else if (d.Transport == "BLE") ++count[d.Unpaired][1];
  }
  std::string summary = fmt("Сопряжены: Classic %d / BLE %d  |  Не сопряжены: Classic %d / BLE %d", count[0][0],
                            count[0][1], count[1][0], count[1][1]);

  int sel = r.index;
  if (sel >= 0) ss.ui().comboSelect(ctl::pairList, sel);

  if (s.pairList.empty() && e.err) s.pairMessage = "Ошибка получения списка. Проверьте Bluetooth и обновите список.";
  else if (s.pairList.empty())
    s.pairMessage = "Нет устройств. Включите сканер, активируйте режим сопряжения и повторите поиск.";
  else if (e.err) s.pairMessage = summary + ". Неполный список.";
  else if (sel < 0) s.pairMessage = summary + ". Выберите сканер.";
  else if (!e.targetID.empty()) s.pairMessage = summary + ". Выбор сохранён.";
  else {
    s.pairMessage = "Найдено новое сопряжение. Проверьте выбор и подтвердите сканер.";
    appendLog(ss, "Windows: предложено новое сопряжение: " + s.pairList[size_t(sel)].label());
  }

  refreshPrep(ss);
  if (sel >= 0) focus(ss, ctl::confirmPair);
  else focus(ss, s.pairList.empty() ? ctl::pairSearch : ctl::pairList);

  if (e.err && s.pairList.empty())
    box(ss,
        "Не удалось получить список Bluetooth-устройств.\n" + e.err->text +
            "\nУдаление не выполнялось. Сохраните журнал при повторной ошибке.",
        mb::ok | mb::iconWarning);
}

}  // namespace

void startPairList(scannerSession& ss, bool baseline) {
  auto& a = ss.app;
  auto& s = ss.prep;
  if (a.busy || a.currentPage != 1 || s.preparation.paired) return;
  int sel = pairSelection(ss);
  std::string previous = sel >= 0 ? s.pairList[size_t(sel)].ID : std::string();

  a.busy = true;
  TimePoint now = clock().now();
  if (ss.front.pairSearchStarted) ss.front.pairSearchStarted(now);
  updateRings(ss, now);

  s.pairList.clear();
  ss.ui().comboReset(ctl::pairList);

  s.mode = pairMode::list;
  if (baseline) {
    s.mode = pairMode::baseline;
    s.pairBaseline.reset();
  }
  appendLog(ss, "Windows: " + std::string(pairModeName(s.mode)) +
                    " — поиск сопряжённых и доступных Bluetooth Classic / BLE.");
  refreshPrep(ss);

  ss.workers->start([ops = ss.platform.pairing, events = ss.poster(), baseline, previous] {
    pairRows r = ops->listBluetooth(events.logSink());
    ev::pairListing done{std::move(r.rows), std::move(r.err), previous};
    if (baseline) events.post(ev::pairBaselineDone{std::move(done)});
    else events.post(ev::pairListDone{std::move(done)});
  });
}

void refreshPairing(scannerSession& s) {
  if (!s.prep.preparation.paired) {
    startPairList(s, false);
    return;
  }
  int answer =
      box(s, "Начать подготовку заново? Текущий выбор устройства и подтверждения будут сброшены. Журнал сохранится.",
          mb::question);
  if (answer == button::yes) returnToPrep(s);
}

void confirmPair(scannerSession& ss) {
  auto& a = ss.app;
  auto& s = ss.prep;
  if (a.currentPage != 1 || a.busy || s.preparation.paired) return;
  if (s.pairList.empty()) {
    startPairList(ss, false);
    return;
  }
  int sel = pairSelection(ss);
  if (sel < 0) return;
  pairedDevice dev = s.pairList[size_t(sel)];
  if (dev.ID.empty()) return;

  std::string summary = fmt("Выбранный сканер:\n\n%s\nТип: %s\nID: %s\n\n", dev.Name, dev.Transport, dev.ID);
  s.operatorConfirmed = false;

  if (dev.Unpaired) {
    int answer = box(ss,
                     summary +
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
      appendLog(ss,
                "Шаг 1: оператор подтвердил существующее подключение; Windows IsPaired не подтверждён; PairAsync не "
                "вызван. " +
                    dev.Name + "; ID=" + dev.ID);
      refreshPrep(ss);
      focus(ss, ctl::versionField);
      return;
    }
    if (answer != button::no) return;
  } else {
    int answer = box(ss,
                     summary +
                         "Существующее сопряжение сохранится. Удаление связи произойдёт только после SX0F и отдельного "
                         "подтверждения.\n\nПодтвердить сканер?",
                     mb::question);
    if (answer != button::yes) return;
  }

  a.busy = true;
  s.mode = pairMode::pair;
  a.confirmedScanner = dev;
  refreshPrep(ss);

  ss.workers->start([ops = ss.platform.pairing, system = ss.platform.system, events = ss.poster(), dev] {
    pairOutcome r = underRT(*system, [&] { return ops->ensureBluetoothPair(dev, dev.Unpaired, events.logSink()); });
    events.post(ev::pairConfirmDone{{std::move(r.err), dev.ID, r.status}});
  });
}

void startUnpair(scannerSession& ss) {
  auto& a = ss.app;
  auto& s = ss.prep;
  const auto& p = s.preparation;
  if (a.busy || a.currentPage != 1 || !p.paired || !p.closed || p.unpaired || p.version.empty() ||
      a.confirmedScanner.ID.empty() || a.confirmedScanner.ID != p.targetID)
    return;
  a.busy = true;
  s.mode = pairMode::unpair;
  s.unpairError.clear();
  appendLog(ss, "Удаление сопряжения: " + a.confirmedScanner.Name + "; ID=" + a.confirmedScanner.ID);
  refreshPrep(ss);

  ss.workers->start(
      [ops = ss.platform.pairing, system = ss.platform.system, events = ss.poster(), dev = a.confirmedScanner] {
        pairOutcome r = underRT(*system, [&] { return ops->unpairBluetooth(dev, events.logSink()); });
        events.post(ev::unpairDone{{std::move(r.err), dev.ID, r.status}});
      });
}

namespace {

// Every pairing worker's result ends its run first.
void pairWorkerEnded(scannerSession& s) {
  s.app.busy = false;
  s.prep.mode = pairMode::none;
}

}  // namespace

void handlePairEvent(scannerSession& s, const ev::pairBaselineDone& e) {
  pairWorkerEnded(s);
  onListingDone(s, e, true);
}

void handlePairEvent(scannerSession& s, const ev::pairListDone& e) {
  pairWorkerEnded(s);
  onListingDone(s, e, false);
}

void handlePairEvent(scannerSession& s, const ev::pairConfirmDone& e) {
  pairWorkerEnded(s);
  onPairConfirmDone(s, e);
}

void handlePairEvent(scannerSession& s, const ev::unpairDone& e) {
  pairWorkerEnded(s);
  onUnpairDone(s, e);
}

void updateConfirmedPairLabel(scannerSession& ss) {
  auto& s = ss.prep;
  const auto& scanner = ss.app.confirmedScanner;
  size_t i = 0;
  while (i < s.pairList.size() && s.pairList[i].ID != scanner.ID) ++i;
  if (i == s.pairList.size()) return;
  s.pairList[i] = scanner;
  const int row = int(i);
  // The list box must still hold exactly the rows of pairList, or the row would land elsewhere.
  if (ss.ui().comboDelete(ctl::pairList, row) == int(s.pairList.size()) - 1 &&
      ss.ui().comboInsert(ctl::pairList, row, scanner.label()) == row) {
    ss.ui().comboSelect(ctl::pairList, row);
    return;
  }
  s.pairList.clear();
  ss.ui().comboReset(ctl::pairList);
  appendLog(ss, "Windows: ComboBox обновить не удалось; подтверждённый ID сохранён.");
}

}  // namespace tavo
