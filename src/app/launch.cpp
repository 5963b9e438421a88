#include "app/launch.h"

#include "app/actions.h"
#include "app/browse.h"
#include "app/controls.h"
#include "app/events.h"
#include "app/log.h"
#include "app/workers.h"
#include "base/format.h"
#include "base/sha.h"
#include "ble/target.h"
#include "ota/firmware.h"
#include "ota/update.h"

namespace tavo {

namespace {

constexpr const char* cancelledText = "подключение отменено по тайм-ауту";
// The resolution the update's waits need, in milliseconds: its polls and pauses are 5 ms, and
// Windows' default timer tick of 15.6 ms would stretch each of them to a whole tick.
constexpr uint32_t waitResolution = 1;

// The first searched row with the chosen address.
const device* targetRow() {
  auto c = chosen();
  if (!c) return nullptr;
  for (const auto& d : app().bleDevices)
    if (!d.Remembered && d.Address == c->Address) return &d;
  return nullptr;
}

Status otaBody(const otaJob& job, bool& touched) {
  const auto& h = job.hooks;
  auto guard = job.guard;
  // The system must not sleep while the module is being updated.
  if (h.setExecutionState) h.setExecutionState(esContinuous | esSystemRequired);
  struct awake {
    const appHooks& h;
    ~awake() {
      if (h.setExecutionState) h.setExecutionState(esContinuous);
    }
  } keepAwake{h};
  // Raised for the run and lowered on every way out, as the execution state is. A worker that
  // never returns keeps it raised until the process ends, and Windows drops it with the process.
  struct precise {
    const appHooks& h;
    bool granted = h.beginTimerPeriod && h.beginTimerPeriod(waitResolution);
    ~precise() {
      if (granted && h.endTimerPeriod) h.endTimerPeriod(waitResolution);
    }
  } preciseWaits{h};

  // Every line the worker logs is progress for the watchdog and names the stage it shows.
  LogSink log = [guard](const std::string& line) {
    guard->touch(clock().now(), line);
    workerLog(line);
  };

  auto image = readFirmware(job.path, uint64_t(job.size));
  if (!image) return fail(image.error());
  log(fmt("BIN SHA-256: %x", std::span<const uint8_t>(sha256(*image))));
  log("Подключение к OTA-сервису: TX / RX / Notify.");

  if (!h.openOTA) return fail("BLE: OTA-соединение недоступно");
  std::optional<otaLink> link;
  for (int n = 1; n <= connectAttempts; ++n) {
    workerProgress(fmt("Подключение BLE (%d/3)", n), 0);
    if (guard->stopped()) return fail(cancelledText);
    log(fmt("Connect %s (address type %d), attempt %d/3", job.target.MAC(), job.target.AddressType, n));
    auto r = h.openOTA(job.target, job.verbose, n, log);
    if (r) {
      link = std::move(*r);
      break;
    }
    workerLog("Connect failed: " + r.error().text);
    if (n == connectAttempts) return fail(r.error());
    clock().sleepFor(attemptPause);
  }
  struct closer {
    otaLink& l;
    ~closer() {
      if (l.close) l.close();
    }
  } closeLink{*link};

  if (guard->stopped()) return fail(cancelledText);
  log("OTA service найден, TX/RX и NOTIFY готовы.");

  auto preflight = [guard]() -> Status {
    if (!guard->allowed(clock().now())) return fail("тайм-аут подготовки OTA: стирание Flash отменено");
    workerLog("Подготовка завершена: разрешено стирание Flash.");
    return ok();
  };
  OtaResult r = runOTA(*link->transport, *image, log, workerProgress, [](Duration d) { clock().sleepFor(d); },
                       preflight);
  touched = r.touched;
  return r.err;
}

}  // namespace

void doneSignal::raise() {
  {
    std::lock_guard lk(w.mu);
    raised = true;
  }
  clock().wake(w);
}

void startOTA() {
  auto& s = app();
  if (!currentActions().start) return;
  const device* row = targetRow();
  if (!row) return;
  device target = *row;

  uint64_t expected = preparedBLEAddress(s.confirmedScanner);
  if (expected != 0 && expected != target.Address) {
    std::string q = fmt(
        "MAC выбранного устройства отличается от шага 1.\nОжидался: %s\nОбнаружен: %s | %s\n\nПродолжайте только "
        "если точно убедились, что это тот же сканер.\nИспользовать этот адрес?",
        device{.Address = expected}.MAC(), target.Name, target.MAC());
    if (box(q, mb::question) != button::yes) return;
  }
  std::string version = s.hooks.version ? s.hooks.version() : std::string();
  std::string q = fmt(
      "Устройство: %s\nMAC: %s\nФайл: %s\nРазмер: %d байт\nВерсия до OTA (SX32): %s\n\nПодтвердите, что BIN "
      "предназначен именно для этого Bluetooth-модуля.\nСтирание Flash необратимо. Не выключайте сканер и "
      "Bluetooth.\n\nНачать обновление?",
      target.Name, target.MAC(), baseName(s.firmwarePath), s.firmwareSize, version);
  if (box(q, mb::question) != button::yes) return;

  otaJob job;
  job.verbose = ui().checked(ctl::verbose);
  job.path = s.firmwarePath;
  job.size = s.firmwareSize;
  job.target = target;
  job.hooks = s.hooks;

  s.busy = true;
  refresh();
  progress("Подготовка", 0);
  appendLog("--- OTA start: " + target.Label() + " ---");

  job.guard = std::make_shared<connectGuard>();
  job.guard->last = clock().now();
  s.currentGuard = job.guard;
  s.watchdogFired = false;
  job.done = std::make_shared<doneSignal>();

  startWorker([g = job.guard, d = job.done] { watchdog(g, d); });
  startWorker([job] { otaWorker(job); });
}

void otaWorker(const otaJob& job) {
  bool touched = false;
  auto body = [&]() -> Status { return otaBody(job, touched); };
  Status err = job.hooks.withRT ? job.hooks.withRT(body) : body();
  uiEvent e{.kind = kind::otaDone, .destructive = touched, .guard = job.guard};
  if (!err) e.err = err.error();
  uiEvents().post(std::move(e));
  job.guard->stop();
  job.done->raise();
}

void watchdog(std::shared_ptr<connectGuard> guard, std::shared_ptr<doneSignal> done) {
  TimePoint next = clock().now() + watchdogTick;
  for (;;) {
    {
      std::unique_lock lk(done->w.mu);
      if (clock().waitUntil(done->w, lk, next, [&] { return done->raised; })) return;
    }
    auto [stage, fired] = guard->expire(clock().now());
    if (fired) {
      uiEvents().post(uiEvent{.kind = kind::otaPreflightTimeout, .text = stage, .guard = guard});
      return;
    }
    next += watchdogTick;
  }
}

}  // namespace tavo
