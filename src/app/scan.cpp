#include "app/scan.h"

#include "app/actions.h"
#include "app/controls.h"
#include "app/log.h"
#include "app/session.h"
#include "ble/target.h"

namespace tavo {

void startScan(otaSession& s) {
  if (!currentActions(s).search) return;
  appState& a = s.app;
  a.busy = true;
  TimePoint now = clock().now();
  if (s.front.bleSearchStarted) s.front.bleSearchStarted(now);
  if (s.front.updateSearchRings) s.front.updateSearchRings(now);

  a.bleListPicked = false;
  a.bleDevices.clear();
  s.ui().comboReset(ctl::bleList);
  set(s, ctl::bleList, "");
  refresh(s);
  progress(s, "Поиск BLE-устройств", 0);

  uint64_t expected = preparedBLEAddress(a.confirmedScanner);
  appendLog(s, "Поиск BLE (active scan), шаг 4. Предыдущий сканер: " + a.confirmedScanner.Name);
  if (expected != 0) appendLog(s, "Ожидаемый MAC из шага 1: " + device{.Address = expected}.MAC());

  s.workers->start([ops = s.platform.link, events = s.poster(), expected] { scanWorker(*ops, events, expected); });
}

void scanWorker(linkOps& ops, const eventPoster& events, uint64_t expected) {
  const LogSink log = events.logSink();
  scanResult r =
      searchBLE([&](Duration d) { return ops.scan(d, log); }, expected, log, [](Duration d) { clock().sleepFor(d); });
  events.post(ev::scanDone{std::move(r.devices), std::move(r.err)});
}

}  // namespace tavo
