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
#include "ota/guard.h"
#include "ota/update.h"

namespace tavo {

namespace {

constexpr const char* cancelledText = "подключение отменено по тайм-ауту";

int64_t seconds(Duration d) { return std::chrono::duration_cast<std::chrono::seconds>(d).count(); }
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

// The release call of an earlier link to the target that has not returned, as the reason a new
// link is not made.
std::optional<Error> heldByAnEarlierLink(const otaJob& job) {
  std::optional<std::string> step = job.teardowns->pending(job.target.Address);
  if (!step) return std::nullopt;
  return makeError(errc::platform, "Windows ещё не освободил предыдущее соединение: " + *step);
}

// One connection: its log line, then the link or the reason it did not open. Not while Windows
// still holds an earlier link to the device: a new one would meet its hung release. A link that
// failed half-way is torn down as every other one, within teardownLimit.
Result<std::unique_ptr<otaLink>> connectOnce(otaRun& run, bool uncached, const std::string& which) {
  const otaJob& job = run.job;
  run.log(fmt("Connect %s (address type %d), %s", job.target.MAC(), job.target.AddressType, which));
  if (std::optional<Error> held = heldByAnEarlierLink(job)) {
    job.events.log("Connect failed: " + held->text);
    return fail(*held);
  }
  linkOptions o{.verbose = job.verbose, .uncached = uncached};
  o.closeFailed = [&run](std::unique_ptr<otaLink> half) {
    otaRun failed{run.job, run.log, std::move(half)};
    closeLink(failed);
  };
  auto r = job.ops->openOTA(job.target, o, run.log, job.events.platformLogSink());
  if (!r) job.events.log("Connect failed: " + r.error().text);
  return r;
}

// The operator or Windows asked the update to stop (the checks before erasing).
Status notInterrupted(const otaJob& job) {
  if (std::optional<std::string> why = job.stop->requested()) return fail(interruptedError(*why));
  return ok();
}

// The same at a frame boundary of the erase and the writes: only a request that stops the
// writing of the flash too.
Status notInterruptedWhileFlashing(const otaJob& job) {
  if (std::optional<std::string> why = job.stop->requestedWhileFlashing()) return fail(interruptedError(*why));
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

// Up to three connections, a pause between them; each shows as `stage (n/3)` at `percent`.
Status connectWithRetries(otaRun& run, std::string_view stage = "Подключение BLE", int percent = 0) {
  for (int n = 1; n <= connectAttempts; ++n) {
    run.job.events.progress(fmt("%s (%d/3)", stage, n), percent);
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

OtaResult runProcedure(otaRun& run, std::span<const uint8_t> image, otaPosition& at) {
  const otaJob& job = run.job;
  auto preflight = [&job]() -> Status {
    if (Status st = notInterrupted(job); !st) return st;
    if (!job.guard->allowed(clock().now())) {
      // An interruption that came after the check above refused the erase through the guard.
      if (Status st = notInterrupted(job); !st) return st;
      return fail(errc::cancelled, "тайм-аут подготовки OTA: стирание Flash отменено");
    }
    job.events.log("Подготовка завершена: разрешено стирание Flash.");
    return ok();
  };
  auto boundary = [&job]() -> Status { return notInterruptedWhileFlashing(job); };
  auto pause = [](Duration d) { clock().sleepFor(d); };
  return runOTA(*run.link, image, run.log, job.events.progressSink(), pause, preflight, boundary, &at);
}

// A module whose firmware changed since Windows cached its GATT database answers nothing through
// the cached handles. Nothing is erased yet: one more connection reads them uncached (as the
// uncached attempt does).
OtaResult retryUncached(otaRun& run, std::span<const uint8_t> image, otaPosition& at) {
  run.log("NVDS_TYPE без ответа: возможно, устарел кэш GATT. Повторное подключение без кэша (Flash не изменялась).");
  closeLink(run);
  run.job.events.progress("Подключение BLE (без кэша)", 0);
  if (Status st = notInterrupted(run.job); !st) return {false, st};
  if (run.job.guard->stopped()) return {false, fail(errc::cancelled, cancelledText)};
  auto again = connectOnce(run, true, "без кэша GATT");
  if (!again) return {false, fail(again.error())};
  run.link = std::move(*again);
  if (Status st = linkReady(run); !st) return {false, st};
  return runProcedure(run, image, at);
}

// Waits for the scanner's advertisement at its address, in short passes, up to resumeWait; each
// pass ends with `passed`. Only its address identifies it: a device that advertises the same name
// elsewhere is another device, and one update must never go on in another scanner's module.
Status awaitAdvertisement(otaRun& run, const std::function<void()>& passed) {
  const otaJob& job = run.job;
  const TimePoint from = clock().now();
  const TimePoint until = from + resumeWait;
  run.log(fmt("Ожидание сканера %s в эфире (до %d с)", job.target.MAC(), seconds(resumeWait)));
  const LogSink quiet = [](const std::string&) {};
  while (clock().now() < until) {
    if (Status st = notInterrupted(job); !st) return st;
    const scanResult r = job.ops->scan(std::min<Duration>(resumeScanPass, until - clock().now()), quiet);
    passed();
    for (const device& d : r.devices)
      if (d.Address == job.target.Address && d.OTA) {
        run.log(fmt("Сканер снова в эфире (через %s)", clock().now() - from));
        return ok();
      }
    if (r.err) {
      // A pass that failed at once (the radio off) would spin: the next comes after its time.
      run.log("Поиск сканера: " + r.err->text);
      clock().sleepFor(resumeScanPass);
      passed();
    }
  }
  // Windows keeps a device connected for a session that keeps MaintainConnection, and a scanner so
  // held does not advertise: while a release call of the earlier link has not returned, that, not
  // the scanner's absence, is why it was not seen.
  if (std::optional<Error> held = heldByAnEarlierLink(job)) return fail(*held);
  return fail(errc::notFound, fmt("сканер %s не появился в эфире за %d с", job.target.MAC(), seconds(resumeWait)));
}

// A reconnection: the scanner seen again, then a link, as the first connection makes it. It runs
// on a worker of its own and is waited for while it moves: a call inside Windows that does not
// return for guardLimit, as the preflight watchdog allows the first connection, is left behind,
// and the update ends with what it knows (the flash touched).
Result<std::unique_ptr<otaLink>> reconnect(otaRun& run, int percent) {
  struct record {
    Waitable w;
    TimePoint last;
    std::string step = "Ожидание сканера";
    bool done = false, abandoned = false;
    Status result;
    std::unique_ptr<otaLink> link;
  };
  auto rec = std::make_shared<record>();
  rec->last = clock().now();
  const auto moved = [rec](const std::string* line) {
    {
      std::lock_guard lk(rec->w.mu);
      rec->last = clock().now();
      if (line) rec->step = *line;
    }
    clock().wake(rec->w);
  };
  run.job.workers->start([rec, moved, percent, job = run.job, log = run.log]() mutable {
    otaRun mine{job, [log, moved](const std::string& line) {
                  moved(&line);
                  log(line);
                }};
    // In an apartment of its own, as every job; the link it opens is used and closed in others,
    // as the first connection's is (the Bluetooth objects are agile).
    Status st = job.ops->withRT([&]() -> Status {
      Status found = awaitAdvertisement(mine, [&] { moved(nullptr); });
      if (found) found = connectWithRetries(mine, "Повторное подключение", percent);
      if (found) found = notInterrupted(job);
      std::unique_lock lk(rec->w.mu);
      if (rec->abandoned && mine.link) {
        lk.unlock();
        mine.link->Close(nullptr, nullptr);  // nobody waits for it any more
      }
      return found;
    });
    std::unique_lock lk(rec->w.mu);
    if (rec->abandoned) return;
    rec->result = st;
    rec->link = std::move(mine.link);
    rec->done = true;
    lk.unlock();
    clock().wake(rec->w);
  });
  std::unique_lock lk(rec->w.mu);
  while (!rec->done) {
    if (!clock().waitUntil(rec->w, lk, rec->last + guardLimit, [&] { return rec->done; }) &&
        clock().now() >= rec->last + guardLimit) {
      rec->abandoned = true;
      return fail(errc::timedOut, fmt("Windows не вернул управление за %d с: %s", seconds(guardLimit), rec->step));
    }
  }
  if (!rec->result) return fail(rec->result.error());
  return std::move(rec->link);
}

// A link lost after erasing began: the module keeps its flash and its OTA mode, so the update
// goes on where its answers stopped, on a new link, up to maxResumes times. Whatever ends the
// resumption, the update's error stays the loss that made it give up.
OtaResult resumeAfterLoss(otaRun& run, std::span<const uint8_t> image, otaPosition& at, OtaResult r, int& resumes) {
  const otaJob& job = run.job;
  while (!r.err && r.resumable && job.resume) {
    const uint64_t length = image.size();
    if (resumes == maxResumes) {
      run.log(fmt("Связь потеряна в %d-й раз: повторные подключения исчерпаны", maxResumes + 1));
      return r;
    }
    ++resumes;
    const int percent = positionPercent(at, length);
    run.log(fmt("Связь потеряна на 0x%08X (%d/%d байт); повторное подключение (%d/%d)", at.base + uint32_t(at.written),
                at.written, length, resumes, maxResumes));
    job.events.progress("Повторное подключение", percent);
    closeLink(run);
    auto back = reconnect(run, percent);
    if (!back) {
      // Stopped on purpose while reconnecting: that is what ended the update, not the loss.
      if (back.error().code == errc::cancelled) return {true, fail(back.error())};
      run.log("Повторное подключение не удалось: " + back.error().text);
      return r;
    }
    run.link = std::move(*back);
    run.log("OTA service найден, TX/RX и NOTIFY готовы.");
    OtaResult again = runProcedure(run, image, at);
    if (again.restarted) {
      // Nothing of the update is left in the module: the loss is what ended it.
      run.log(again.err.error().text);
      return r;
    }
    r = std::move(again);
  }
  return r;
}

// A module that restarts after REBOOT drops the link once Windows' supervision time-out passes:
// that is the evidence that it took the command. The success stands either way; the log says which.
std::optional<bool> watchReboot(otaTransport& link, const LogSink& log) {
  const TimePoint sent = clock().now();
  const TimePoint end = sent + rebootWatch;
  for (;;) {
    std::optional<bool> up = link.Connected();
    if (!up) return std::nullopt;  // the link cannot tell
    if (!*up) {
      log(fmt("REBOOT: перезапуск подтверждён отключением модуля (через %s)", clock().now() - sent));
      return true;
    }
    if (clock().now() >= end) break;
    clock().sleepFor(rebootPoll);
  }
  log(fmt("REBOOT: перезапуск не подтверждён отключением: модуль на связи %s после команды", rebootWatch));
  return false;
}

// How a run ended, besides its error.
struct runEnd {
  bool touched = false;
  std::optional<bool> rebootConfirmed;
  int resumes = 0;
};

Status otaBody(const otaJob& job, runEnd& end) {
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

  otaPosition at;
  OtaResult r = runProcedure(run, *image, at);
  if (r.unanswered && !r.touched && !run.link->Uncached()) r = retryUncached(run, *image, at);
  if (r.touched) r = resumeAfterLoss(run, *image, at, std::move(r), end.resumes);
  end.touched = r.touched;
  if (r.err && run.link) end.rebootConfirmed = watchReboot(*run.link, run.log);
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

void interruption::request(std::string why, bool alsoWhileFlashing) {
  std::lock_guard lk(mu);
  if (!reason) reason = std::move(why);
  whileFlashing = whileFlashing || alsoWhileFlashing;
}

std::optional<std::string> interruption::requested() {
  std::lock_guard lk(mu);
  return reason;
}

std::optional<std::string> interruption::requestedWhileFlashing() {
  std::lock_guard lk(mu);
  return whileFlashing ? reason : std::nullopt;
}

Error interruptedError(const std::string& reason) {
  return makeError(errc::cancelled, "обновление прервано: " + reason);
}

interruptResult interruptUpdate(otaSession& s, const std::string& reason, bool evenWhileFlashing) {
  appState& a = s.app;
  if (!a.busy || !a.currentGuard || !a.currentStop) return interruptResult::idle;
  // The reason first: the worker, refused the erase by the guard, tells why from it.
  a.currentStop->request(reason, evenWhileFlashing);
  if (a.currentGuard->interrupt()) return interruptResult::beforeErase;
  return evenWhileFlashing ? interruptResult::duringFlash : interruptResult::tooLate;
}

bool flashing(const otaSession& s) { return s.app.busy && s.app.currentGuard && s.app.currentGuard->erasePermitted(); }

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
  job.resume = a.resumeLostLink;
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
  runEnd end;
  Status err = job.ops->withRT([&]() -> Status { return otaBody(job, end); });
  ev::otaDone e{
      .destructive = end.touched, .guard = job.guard, .rebootConfirmed = end.rebootConfirmed, .resumes = end.resumes};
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
