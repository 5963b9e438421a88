#include "app/scan.h"

#include "app/actions.h"
#include "app/controls.h"
#include "app/events.h"
#include "app/log.h"
#include "app/state.h"
#include "app/workers.h"
#include "ble/target.h"

namespace tavo {

void startScan() {
  if (!currentActions().search) return;
  auto& s = app();
  s.busy = true;
  TimePoint now = clock().now();
  if (s.hooks.bleSearchStarted) s.hooks.bleSearchStarted(now);
  if (s.hooks.updateSearchRings) s.hooks.updateSearchRings(now);

  s.bleListPicked = false;
  s.bleDevices.clear();
  ui().comboReset(ctl::bleList);
  set(ctl::bleList, "");
  refresh();
  progress("Поиск BLE-устройств", 0);

  uint64_t expected = preparedBLEAddress(s.confirmedScanner);
  appendLog("Поиск BLE (active scan), шаг 4. Предыдущий сканер: " + s.confirmedScanner.Name);
  if (expected != 0) appendLog("Ожидаемый MAC из шага 1: " + device{.Address = expected}.MAC());

  startWorker([scan = s.hooks.scan, expected] { scanWorker(scan, expected); });
}

void scanWorker(ScanFn scan, uint64_t expected) {
  scanResult r;
  if (scan) r = searchBLE(scan, expected, workerLog, [](Duration d) { clock().sleepFor(d); });
  else r.err = makeError("BLE: поиск недоступен");
  uiEvents().post(uiEvent{.kind = kind::scanDone, .devices = std::move(r.devices), .err = std::move(r.err)});
}

}  // namespace tavo
