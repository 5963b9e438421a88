#include "app/scan.h"

#include "app/actions.h"
#include "app/controls.h"
#include "app/log.h"
#include "app/session.h"
#include "ble/target.h"

namespace tavo {

void startScan(scannerSession& s) {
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

  a.searchStop = std::make_shared<std::atomic<bool>>(false);
  s.workers->start([ops = s.platform.link, events = s.poster(), expected, stop = a.searchStop] {
    scanWorker(*ops, events, expected, [stop] { return stop->load(); });
  });
}

void cancelSearch(scannerSession& s) {
  if (s.app.searchStop) s.app.searchStop->store(true);
}

void scanWorker(linkOps& ops, const eventPoster& events, uint64_t expected, const std::function<bool()>& stop) {
  const LogSink log = events.logSink();
  const auto pause = [&stop](Duration d) {
    // The pause between the passes ends as soon as the search is cancelled.
    const TimePoint until = clock().now() + d;
    while (clock().now() < until && !(stop && stop()))
      clock().sleepFor(std::min<Duration>(100ms, until - clock().now()));
  };
  scanResult r = searchBLE(
      [&](Duration d) {
        if (stop && stop()) return scanResult{.err = makeError(errc::cancelled, "поиск BLE прерван")};
        return ops.scan(d, log, stop);
      },
      expected, log, pause);
  events.post(ev::scanDone{std::move(r.devices), std::move(r.err)});
}

}  // namespace tavo
