#include "app/handle.h"

#include <utility>

#include "app/actions.h"
#include "app/controls.h"
#include "app/log.h"
#include "app/state.h"
#include "base/format.h"
#include "ble/target.h"

namespace tavo {

namespace {

// Log and progress records only change texts. Any other may show a box, and a box pumps the
// window's messages (a timer tick among them): the view shows every earlier line first, and the
// record is handled outside the batch.
bool batched(const uiEvent& e) { return e.kind == kind::log || e.kind == kind::progress; }

void handleOutsideBatch(const uiEvent& e) {
  flushLogView();
  const bool was = std::exchange(app().logBatching, false);
  handleEvent(e);
  app().logBatching = was;
}

}  // namespace

int handleEvents(const std::function<void(const uiEvent&)>& seen) {
  const logBatch batch(logViewBytesPerTick);
  int n = 0;
  for (; n < eventsPerTick; ++n) {
    auto e = uiEvents().tryTake();
    if (!e) break;
    if (seen) seen(*e);
    if (batched(*e)) handleEvent(*e);
    else handleOutsideBatch(*e);
  }
  return n;
}

void handleEvent(const uiEvent& e) {
  auto& s = app();
  if (e.kind == kind::log) {
    appendLog(e.text);
  } else if (e.kind == kind::progress) {
    // The worker still closes the link after the procedure's last step.
    if (e.percent == 100 && s.busy) progress("Завершение BLE-соединения", 99);
    else progress(e.text, e.percent);
  } else if (e.kind == kind::scanDone) {
    onScanDone(e);
  } else if (e.kind == kind::otaDone) {
    onOTADone(e);
  } else if (e.kind == kind::otaPreflightTimeout) {
    onPreflightTimeout(e);
  } else if (e.kind == kind::pairBaselineDone || e.kind == kind::pairListDone || e.kind == kind::pairConfirmDone ||
             e.kind == kind::unpairDone) {
    if (s.hooks.handlePairEvent) s.hooks.handlePairEvent(e);
  }
}

void onScanDone(const uiEvent& e) {
  auto& s = app();
  std::optional<Error> err = e.err;
  s.busy = false;
  s.bleDevices.clear();
  s.bleListPicked = false;
  ui().comboReset(ctl::bleList);

  stage4List list = stage4Rows(e.devices, s.confirmedScanner);
  for (const auto& row : list.rows) {
    int index = ui().comboAdd(ctl::bleList, row.Label());
    if (index != int(s.bleDevices.size())) {
      s.bleDevices.clear();
      ui().comboReset(ctl::bleList);
      err = makeError("ошибка заполнения списка BLE; повторите поиск");
      break;
    }
    s.bleDevices.push_back(row);
  }

  int pick = list.preselected;
  bool preselected = pick >= 0 && pick < int(s.bleDevices.size());
  bool rememberedAdded = e.devices.size() < list.rows.size();
  if (!preselected) {
    ui().comboSelect(ctl::bleList, -1);
    set(ctl::bleList, "");
    if (rememberedAdded) appendLog("BLE: MAC из шага 1 не обнаружен. Строка справочная, запуск OTA по ней запрещён.");
  } else {
    ui().comboSelect(ctl::bleList, pick);
    s.bleListPicked = true;
    appendLog("BLE: выбран ранее подтверждённый MAC: " + s.bleDevices[size_t(pick)].MAC());
  }

  TimePoint now = clock().now();
  if (s.hooks.bleSearchEnded) s.hooks.bleSearchEnded(!err, now);
  if (s.hooks.updateSearchRings) s.hooks.updateSearchRings(now);

  int otaCount = 0;
  for (const auto& d : e.devices) {
    appendLog(fmt("%s | address type %d", d.Label(), d.AddressType));
    if (d.OTA) ++otaCount;
  }

  int found = int(e.devices.size());
  if (err) {
    appendLog("Ошибка поиска: " + err->text);
    progress("Поиск BLE неполный. Повторите поиск.", 0);
    if (s.bleDevices.empty()) box(err->text, mb::iconWarning);
  } else {
    appendLog(fmt("Найдено BLE: %d; с OTA UUID: %d", found, otaCount));
    if (preselected) progress(fmt("Найдено: %d. Сканер из шага 1 выбран.", found), 0);
    else if (rememberedAdded) progress("Сканер не обнаружен. Повторите SX00 и поиск BLE.", 0);
    else progress(fmt("Найдено: %d. Выберите сканер.", found), 0);
  }

  refresh();

  uint64_t expected = preparedBLEAddress(s.confirmedScanner);
  if (expected != 0 && !listedAddress(expected) && page2Open() && ready() && !s.busy && !s.otaSucceeded &&
      !s.flashTouched) {
    appendLog("BLE: ожидаемый сканер не передаёт обнаруживаемые анонсы. Для восстановления доступно повторное "
              "SX00 без сопряжения.");
    int answer = box(
        "Сканер из шага 1 не обнаружен.\n\nУбедитесь, что сканер включён и не подключён к другому ПК или телефону. "
        "Закройте окно Bluetooth Windows, если оно открыто.\nЕсли сканер выключен, удерживайте курок 7 "
        "секунд.\n\nВернуться к SX00 для повторного сканирования штрихкода? Сопряжение и SX32 повторять не нужно.",
        mb::question);
    if (answer == button::yes && s.hooks.repeatHID) s.hooks.repeatHID();
  }
}

void onOTADone(const uiEvent& e) {
  auto& s = app();
  bool fired = s.watchdogFired;
  s.currentGuard.reset();
  s.watchdogFired = false;
  s.busy = false;
  s.otaSucceeded = !e.err;
  s.flashTouched = s.flashTouched || e.destructive;

  if (e.err && !s.flashTouched) clearBLESelection();
  if (!e.err) progress("Команда REBOOT отправлена", 100);
  refresh();

  if (e.err) {
    appendLog("ОШИБКА: " + e.err->text);
    set(ctl::statusLine, "OTA остановлено: ошибка");
    std::string text = "Обновление не завершено.\n" + e.err->text + "\nСохраните диагностический журнал.";
    if (e.destructive || s.flashTouched)
      text += "\nFlash мог быть стерт или записан частично. Не повторяйте вслепую, проверьте режим OTA.";
    else
      text += "\nFlash не изменялась. Повторите поиск BLE. При отсутствии сканера нажмите «Повторить SX00».";
    if (!fired) box(text, mb::iconError);
    return;
  }
  appendLog("Передача завершена; REBOOT отправлен. Версия после перезапуска автоматически не определялась. Доступен "
            "новый цикл обновления.");
  box("Передача прошивки завершена, команда REBOOT отправлена.\n\nВАЖНО!\nДля включения сканера необходимо "
      "удерживать кнопку (курок) в течение 7 секунд.\n\nПроверьте запуск сканера. Для следующего устройства нажмите "
      "«Вернуться к началу». Журнал сохраняется.",
      mb::iconInformation);
  focus(ctl::backToStart);
}

void onPreflightTimeout(const uiEvent& e) {
  auto& s = app();
  // A late alarm of a finished attempt is dropped.
  if (!e.guard || e.guard != s.currentGuard || !s.busy) return;
  s.watchdogFired = true;
  appendLog("ТАЙМ-АУТ подготовки OTA (35 с без продвижения): " + e.text + ". Стирание Flash заблокировано.");
  set(ctl::statusLine, "Тайм-аут BLE — Flash не изменена");
  box("Windows BLE не завершил операцию за 35 секунд.\nЭтап: " + e.text +
          "\nСтирание Flash заблокировано. Сохраните журнал. Если системный вызов не завершится, закройте программу и "
          "запустите снова.",
      mb::iconWarning);
}

}  // namespace tavo
