#include "app/launch.h"

#include "app/actions.h"
#include "app/browse.h"
#include "app/controls.h"
#include "app/log.h"
#include "app/session.h"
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

// The system must not sleep while the module is being updated, nor the display go off (on a
// Modern Standby PC a dark display lets Windows moderate the process): kept awake for the run, and
// let sleep again on every way out.
struct keepAwake {
  platformOps& ops;
  explicit keepAwake(platformOps& o) : ops(o) {
    ops.setExecutionState(esContinuous | esSystemRequired | esDisplayRequired);
  }
  ~keepAwake() { ops.setExecutionState(esContinuous); }
};

// The timer resolution, raised for the run and lowered on every way out. A worker that never
// returns keeps it raised until the process ends, and Windows drops it with the process.
struct preciseWaits {
  platformOps& ops;
  bool granted;
  explicit preciseWaits(platformOps& o) : ops(o), granted(o.beginTimerPeriod(waitResolution)) {}
  ~preciseWaits() {
    if (granted) ops.endTimerPeriod(waitResolution);
  }
};

// One run of the worker: the job, the sink of its lines (each one progress for the watchdog, and
// the stage it shows), and the link it holds.
struct otaRun {
  const otaJob& job;
  LogSink log;
  std::unique_ptr<otaLink> link;
};

// Closes the link on a worker of its own and waits for it at most teardownLimit: the outcome of
// the run is known already, and a release call that never returns must not hide it.
void closeLink(otaRun& run) {
  if (!run.link) return;
  const otaJob& job = run.job;
  const uint64_t address = job.target.Address;
  std::shared_ptr<teardown> t = job.teardowns->begin(address);
  releaseStep calling = [t](const char* call) {
    std::lock_guard lk(t->w.mu);
    t->call = call;
  };
  std::shared_ptr<otaLink> link(std::move(run.link));  // the link lives until it is closed
  job.workers->start([t, address, log = run.log, calling, link, book = job.teardowns, ops = job.ops]() mutable {
    // In an apartment of its own, as every job: a Close that hangs past the limit outlives the
    // worker's apartment, and what it releases must not outlive every apartment. Should none be
    // had, the link is closed all the same.
    const auto close = [&]() -> Status {
      link->Close(log, calling);
      link.reset();
      return ok();
    };
    if (Status rt = ops->withRT(close); !rt && link) close();
    {
      std::lock_guard lk(t->w.mu);
      t->done = true;
    }
    book->finished(address, t);
    clock().wake(t->w);
  });
  std::unique_lock lk(t->w.mu);
  if (clock().waitUntil(t->w, lk, clock().now() + teardownLimit, [&] { return t->done; })) return;
  const std::string call = t->call;
  lk.unlock();
  run.log(fmt("WinRT: освобождение GATT-ресурсов не завершилось за %s: %s не вернул управление", teardownLimit, call));
}

// One connection: its log line, then the link or the reason it did not open.
Result<std::unique_ptr<otaLink>> connectOnce(otaRun& run, bool uncached, const std::string& which) {
  const otaJob& job = run.job;
  run.log(fmt("Connect %s (address type %d), %s", job.target.MAC(), job.target.AddressType, which));
  auto r = job.ops->openOTA(job.target, {.verbose = job.verbose, .uncached = uncached}, run.log, job.events.logSink());
  if (!r) job.events.log("Connect failed: " + r.error().text);
  return r;
}

// The operator or Windows asked the update to stop.
Status notInterrupted(const otaJob& job) {
  if (std::optional<std::string> why = job.stop->requested()) return fail(interruptedError(*why));
  return ok();
}

// The link is up: unless the watchdog has fired or the run was interrupted meanwhile, the update
// may go on.
Status linkReady(otaRun& run) {
  if (Status st = notInterrupted(run.job); !st) return st;
  if (run.job.guard->stopped()) return fail(errc::cancelled, cancelledText);
  run.log("OTA service найден, TX/RX и NOTIFY готовы.");
  return ok();
}

// Up to three connections, a pause between them.
Status connectWithRetries(otaRun& run) {
  for (int n = 1; n <= connectAttempts; ++n) {
    run.job.events.progress(fmt("Подключение BLE (%d/3)", n), 0);
    if (Status st = notInterrupted(run.job); !st) return st;
    if (run.job.guard->stopped()) return fail(errc::cancelled, cancelledText);
    auto r = connectOnce(run, n == uncachedAttempt, fmt("attempt %d/3", n));
    if (r) {
      run.link = std::move(*r);
      return ok();
    }
    if (n == connectAttempts) return fail(r.error());
    clock().sleepFor(attemptPause);
  }
  return ok();
}

OtaResult runProcedure(otaRun& run, std::span<const uint8_t> image) {
  const otaJob& job = run.job;
  auto preflight = [&job]() -> Status {
    if (Status st = notInterrupted(job); !st) return st;
    if (!job.guard->allowed(clock().now()))
      return fail(errc::cancelled, "тайм-аут подготовки OTA: стирание Flash отменено");
    job.events.log("Подготовка завершена: разрешено стирание Flash.");
    return ok();
  };
  auto boundary = [&job]() -> Status { return notInterrupted(job); };
  auto pause = [](Duration d) { clock().sleepFor(d); };
  return runOTA(*run.link, image, run.log, job.events.progressSink(), pause, preflight, boundary);
}

// A module whose firmware changed since Windows cached its GATT database answers nothing through
// the cached handles. Nothing is erased yet: one more connection reads them uncached (as the
// uncached attempt does).
OtaResult retryUncached(otaRun& run, std::span<const uint8_t> image) {
  run.log("NVDS_TYPE без ответа: возможно, устарел кэш GATT. Повторное подключение без кэша (Flash не изменялась).");
  closeLink(run);
  run.job.events.progress("Подключение BLE (без кэша)", 0);
  if (Status st = notInterrupted(run.job); !st) return {false, st};
  if (run.job.guard->stopped()) return {false, fail(errc::cancelled, cancelledText)};
  auto again = connectOnce(run, true, "без кэша GATT");
  if (!again) return {false, fail(again.error())};
  run.link = std::move(*again);
  if (Status st = linkReady(run); !st) return {false, st};
  return runProcedure(run, image);
}

// A module that restarts after REBOOT drops the link once Windows' supervision time-out passes:
// that is the evidence that it took the command. The success stands either way; the log says which.
void watchReboot(otaTransport& link, const LogSink& log) {
  const TimePoint sent = clock().now();
  const TimePoint end = sent + rebootWatch;
  for (;;) {
    std::optional<bool> up = link.Connected();
    if (!up) return;  // the link cannot tell
    if (!*up) {
      log(fmt("REBOOT: перезапуск подтверждён отключением модуля (через %s)", clock().now() - sent));
      return;
    }
    if (clock().now() >= end) break;
    clock().sleepFor(rebootPoll);
  }
  log(fmt("REBOOT: перезапуск не подтверждён отключением: модуль на связи %s после команды", rebootWatch));
}

Status otaBody(const otaJob& job, bool& touched) {
  const keepAwake awake(*job.ops);
  const preciseWaits waits(*job.ops);
  otaRun run{job, [guard = job.guard, events = job.events](const std::string& line) {
               guard->touch(clock().now(), line);
               events.log(line);
             }};

  auto image = readFirmware(job.path, uint64_t(job.size));
  if (!image) return fail(image.error());
  run.log(fmt("BIN SHA-256: %x", std::span<const uint8_t>(sha256(*image))));
  run.log("Подключение к OTA-сервису: TX / RX / Notify.");

  if (Status st = connectWithRetries(run); !st) return st;
  struct closer {
    otaRun& run;
    ~closer() { closeLink(run); }
  } closeAtEnd{run};
  if (Status st = linkReady(run); !st) return st;

  OtaResult r = runProcedure(run, *image);
  if (r.unanswered && !r.touched && !run.link->Uncached()) r = retryUncached(run, *image);
  touched = r.touched;
  if (r.err && run.link) watchReboot(*run.link, run.log);
  return r.err;
}

// The first searched row with the chosen address.
const device* targetRow(otaSession& s) {
  auto c = chosen(s);
  if (!c) return nullptr;
  for (const auto& d : s.app.bleDevices)
    if (!d.Remembered && d.Address == c->Address) return &d;
  return nullptr;
}

}  // namespace

void interruption::request(std::string why) {
  std::lock_guard lk(mu);
  if (!reason) reason = std::move(why);
}

std::optional<std::string> interruption::requested() {
  std::lock_guard lk(mu);
  return reason;
}

Error interruptedError(const std::string& reason) {
  return makeError(errc::cancelled, "обновление прервано: " + reason);
}

interruptResult interruptUpdate(otaSession& s, const std::string& reason) {
  appState& a = s.app;
  if (!a.busy || !a.currentGuard || !a.currentStop) return interruptResult::idle;
  a.currentStop->request(reason);
  return a.currentGuard->interrupt() ? interruptResult::beforeErase : interruptResult::duringFlash;
}

void doneSignal::raise() {
  {
    std::lock_guard lk(w.mu);
    raised = true;
  }
  clock().wake(w);
}

void startOTA(otaSession& s) {
  appState& a = s.app;
  if (!currentActions(s).start) return;
  const device* row = targetRow(s);
  if (!row) return;
  device target = *row;
  // Windows still holds the last link to this device: a new one would meet its hung release.
  if (std::optional<std::string> step = s.teardowns->pending(target.Address)) {
    box(s,
        "Windows ещё не освободил предыдущее соединение с этим устройством.\nЗависший вызов: " + *step +
            "\n\nПодождите и повторите или перезапустите программу.",
        mb::iconWarning);
    return;
  }

  uint64_t expected = preparedBLEAddress(a.confirmedScanner);
  if (expected != 0 && expected != target.Address) {
    std::string q =
        fmt("MAC выбранного устройства отличается от шага 1.\nОжидался: %s\nОбнаружен: %s | %s\n\nПродолжайте только "
            "если точно убедились, что это тот же сканер.\nИспользовать этот адрес?",
            device{.Address = expected}.MAC(), target.Name, target.MAC());
    if (box(s, q, mb::question) != button::yes) return;
  }
  std::string q =
      fmt("Устройство: %s\nMAC: %s\nФайл: %s\nРазмер: %d байт\nВерсия до OTA (SX32): %s\n\nПодтвердите, что BIN "
          "предназначен именно для этого Bluetooth-модуля.\nСтирание Flash необратимо. Не выключайте сканер и "
          "Bluetooth.\n\nНачать обновление?",
          target.Name, target.MAC(), baseName(a.firmwarePath), a.firmwareSize, s.prep.preparation.version);
  if (box(s, q, mb::question) != button::yes) return;

  otaJob job;
  job.verbose = s.ui().checked(ctl::verbose);
  job.path = a.firmwarePath;
  job.size = a.firmwareSize;
  job.target = target;
  job.ops = s.ops;
  job.events = s.poster();
  job.workers = s.workers;
  job.teardowns = s.teardowns;

  a.busy = true;
  refresh(s);
  progress(s, "Подготовка", 0);
  appendLog(s, "--- OTA start: " + target.Label() + " ---");

  job.guard = std::make_shared<connectGuard>();
  job.guard->last = clock().now();
  job.stop = std::make_shared<interruption>();
  a.currentGuard = job.guard;
  a.currentStop = job.stop;
  a.watchdogFired = false;
  job.done = std::make_shared<doneSignal>();

  s.workers->start([g = job.guard, d = job.done, events = job.events] { watchdog(g, d, events); });
  s.workers->start([job] { otaWorker(job); });
}

void otaWorker(const otaJob& job) {
  bool touched = false;
  Status err = job.ops->withRT([&]() -> Status { return otaBody(job, touched); });
  ev::otaDone e{.destructive = touched, .guard = job.guard};
  if (!err) e.err = err.error();
  job.events.post(std::move(e));
  job.guard->stop();
  job.done->raise();
}

void watchdog(std::shared_ptr<connectGuard> guard, std::shared_ptr<doneSignal> done, eventPoster events) {
  TimePoint next = clock().now() + watchdogTick;
  for (;;) {
    {
      std::unique_lock lk(done->w.mu);
      if (clock().waitUntil(done->w, lk, next, [&] { return done->raised; })) return;
    }
    auto [stage, fired] = guard->expire(clock().now());
    if (fired) {
      events.post(ev::otaPreflightTimeout{stage, guard});
      return;
    }
    next += watchdogTick;
  }
}

}  // namespace tavo
