#include "app/handle.h"

#include <utility>

#include "app/actions.h"
#include "app/controls.h"
#include "app/log.h"
#include "app/pairing_flow.h"
#include "app/preparation_flow.h"
#include "app/session.h"
#include "base/format.h"
#include "ble/target.h"
#include "update/texts.h"

namespace tavo {

namespace {

// Log and progress records only change texts. Any other may show a box, and a box pumps the
// window's messages (a timer tick among them): the view shows every earlier line first, and the
// record is handled outside the batch.
bool batched(const uiEvent& e) { return std::holds_alternative<ev::log>(e) || std::holds_alternative<ev::reported>(e); }

// A fact of the update: its line into the log, or its stage onto the progress line.
void onReported(scannerSession& s, const updateFact& f) {
  if (const auto* p = std::get_if<otaProgress>(&f)) {
    // The worker still closes the link after the procedure's last step.
    if (p->percent == 100 && s.app.busy) progress(s, "Завершение BLE-соединения", 99);
    else progress(s, progressText(*p), p->percent);
    return;
  }
  if (std::optional<std::string> line = factLine(f)) appendLog(s, *line);
}

void handleOutsideBatch(scannerSession& s, const uiEvent& e) {
  flushLogView(s);
  const bool was = std::exchange(s.app.logBatching, false);
  handleEvent(s, e);
  s.app.logBatching = was;
}

}  // namespace

int handleEvents(scannerSession& s, const std::function<void(const uiRecord&)>& seen) {
  const logBatch batch(s, logViewBytesPerTick);
  int n = 0;
  for (; n < eventsPerTick; ++n) {
    auto r = s.events->tryTake();
    if (!r) break;
    if (seen) seen(*r);
    if (batched(r->event)) handleEvent(s, r->event);
    else handleOutsideBatch(s, r->event);
    for (const sessionObserver& o : s.observers)
      if (o.record) o.record(*r);
  }
  return n;
}

void handleEvent(scannerSession& s, const uiEvent& e) {
  std::visit(overloaded{
                 [&](const ev::log& l) { appendLog(s, l.text); },
                 [&](const ev::reported& r) { onReported(s, r.fact); },
                 [&](const ev::scanDone& d) { onScanDone(s, d); },
                 [&](const ev::otaDone& d) { onOTADone(s, d); },
                 [&](const ev::otaPreflightTimeout& t) { onPreflightTimeout(s, t); },
                 [&](const auto& pairing) { handlePairEvent(s, pairing); },
             },
             e);
}

void onScanDone(scannerSession& ss, const ev::scanDone& e) {
  appState& s = ss.app;
  std::optional<Error> err = e.err;
  s.busy = false;
  s.bleDevices.clear();
  s.bleListPicked = false;
  ss.ui().comboReset(ctl::bleList);

  stage4List list = stage4Rows(e.devices, s.confirmedScanner);
  for (const auto& row : list.rows) {
    int index = ss.ui().comboAdd(ctl::bleList, row.Label());
    if (index != int(s.bleDevices.size())) {
      s.bleDevices.clear();
      ss.ui().comboReset(ctl::bleList);
      err = makeError("ошибка заполнения списка BLE; повторите поиск");
      break;
    }
    s.bleDevices.push_back(row);
  }

  int pick = list.preselected;
  bool preselected = pick >= 0 && pick < int(s.bleDevices.size());
  bool rememberedAdded = e.devices.size() < list.rows.size();
  if (!preselected) {
    ss.ui().comboSelect(ctl::bleList, -1);
    set(ss, ctl::bleList, "");
    if (rememberedAdded)
      appendLog(ss, "BLE: MAC из шага 1 не обнаружен. Строка справочная, запуск OTA по ней запрещён.");
  } else {
    ss.ui().comboSelect(ctl::bleList, pick);
    s.bleListPicked = true;
    appendLog(ss, "BLE: выбран ранее подтверждённый MAC: " + s.bleDevices[size_t(pick)].MAC());
  }

  TimePoint now = clock().now();
  if (ss.front.bleSearchEnded) ss.front.bleSearchEnded(!err, now);
  if (ss.front.updateSearchRings) ss.front.updateSearchRings(now);

  int otaCount = 0;
  for (const auto& d : e.devices) {
    appendLog(ss, fmt("%s | address type %d", d.Label(), d.AddressType));
    if (d.OTA) ++otaCount;
  }

  int found = int(e.devices.size());
  if (err) {
    appendLog(ss, "Ошибка поиска: " + err->text);
    progress(ss, "Поиск BLE неполный. Повторите поиск.", 0);
    if (s.bleDevices.empty()) box(ss, err->text, mb::iconWarning);
  } else {
    appendLog(ss, fmt("Найдено BLE: %d; с OTA UUID: %d", found, otaCount));
    if (preselected) progress(ss, fmt("Найдено: %d. Сканер из шага 1 выбран.", found), 0);
    else if (rememberedAdded) progress(ss, "Сканер не обнаружен. Повторите SX00 и поиск BLE.", 0);
    else progress(ss, fmt("Найдено: %d. Выберите сканер.", found), 0);
  }

  refresh(ss);

  uint64_t expected = preparedBLEAddress(s.confirmedScanner);
  if (expected != 0 && !listedAddress(ss, expected) && page2Open(ss) && ready(ss) && !s.busy && !s.otaSucceeded &&
      !s.flashTouched) {
    appendLog(ss,
              "BLE: ожидаемый сканер не передаёт обнаруживаемые анонсы. Для восстановления доступно повторное "
              "SX00 без сопряжения.");
    if (ask(ss, {.kind = questionKind::backToSX00})) repeatHID(ss);
  }
}

void onOTADone(scannerSession& ss, const ev::otaDone& e) {
  appState& s = ss.app;
  bool fired = s.watchdogFired;
  s.currentGuard.reset();
  s.currentStop.reset();
  s.watchdogFired = false;
  s.busy = false;
  s.otaSucceeded = !e.err;
  s.flashTouched = s.flashTouched || e.flashTouched;

  if (e.err && !s.flashTouched) clearBLESelection(ss);
  if (!e.err) progress(ss, "Команда REBOOT отправлена", 100);
  refresh(ss);

  // A resumed update says so beside its result.
  const std::optional<std::string> resumed = resumesLine(e.linkLosses, e.resumes);
  if (e.err) {
    appendLog(ss, "ОШИБКА: " + e.err->text);
    if (resumed) appendLog(ss, *resumed);
    set(ss, ctl::statusLine, "OTA остановлено: ошибка");
    std::string text = "Обновление не завершено.\n" + e.err->text + "\nСохраните диагностический журнал.";
    if (e.flashTouched || s.flashTouched)
      text += "\nFlash мог быть стерт или записан частично. Не повторяйте вслепую, проверьте режим OTA.";
    else text += "\nFlash не изменялась. Повторите поиск BLE. При отсутствии сканера нажмите «Повторить SX00».";
    if (!fired) box(ss, text, mb::iconError);
    return;
  }
  appendLog(ss,
            "Передача завершена; REBOOT отправлен. Версия после перезапуска автоматически не определялась. Доступен "
            "новый цикл обновления.");
  if (resumed) appendLog(ss, *resumed);
  box(ss,
      "Передача прошивки завершена, команда REBOOT отправлена.\n\nВАЖНО!\nДля включения сканера необходимо "
      "удерживать кнопку (курок) в течение 7 секунд.\n\nПроверьте запуск сканера. Для следующего устройства нажмите "
      "«Вернуться к началу». Журнал сохраняется.",
      mb::iconInformation);
  focus(ss, ctl::backToStart);
}

void onPreflightTimeout(scannerSession& ss, const ev::otaPreflightTimeout& e) {
  appState& s = ss.app;
  // A late alarm of a finished attempt is dropped.
  if (!e.guard || e.guard != s.currentGuard || !s.busy) return;
  s.watchdogFired = true;
  appendLog(ss, "ТАЙМ-АУТ подготовки OTA (35 с без продвижения): " + e.stage + ". Стирание Flash заблокировано.");
  set(ss, ctl::statusLine, "Тайм-аут BLE — Flash не изменена");
  box(ss,
      "Windows BLE не завершил операцию за 35 секунд.\nЭтап: " + e.stage +
          "\nСтирание Flash заблокировано. Сохраните журнал. Если системный вызов не завершится, закройте программу и "
          "запустите снова.",
      mb::iconWarning);
}

}  // namespace tavo
