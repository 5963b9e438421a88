#include "update/worker.h"

#include "base/format.h"
#include "update/run.h"
#include "update/texts.h"
#include "winrt/platform.h"

namespace tavo {

namespace {

// The resolution the update's waits need, in milliseconds: its polls and pauses are 5 ms, and
// Windows' default timer tick of 15.6 ms would stretch each of them to a whole tick.
constexpr uint32_t waitResolution = 1;

// The system must not sleep while the module is being updated, nor the display go off (on a
// Modern Standby PC a dark display lets Windows moderate the process): kept awake for the run, and
// let sleep again on every way out.
struct keepAwake {
  systemOps& ops;
  explicit keepAwake(systemOps& o) : ops(o) {
    ops.setExecutionState(esContinuous | esSystemRequired | esDisplayRequired);
  }
  ~keepAwake() { ops.setExecutionState(esContinuous); }
};

// The timer resolution, raised for the run and lowered on every way out. A worker that never
// returns keeps it raised until the process ends, and Windows drops it with the process.
struct preciseWaits {
  systemOps& ops;
  bool granted;
  explicit preciseWaits(systemOps& o) : ops(o), granted(o.beginTimerPeriod(waitResolution)) {}
  ~preciseWaits() {
    if (granted) ops.endTimerPeriod(waitResolution);
  }
};

updateFact asFact(const linkFact& f) {
  return std::visit([](const auto& v) -> updateFact { return v; }, f);
}

// The same at a frame boundary of the erase and the writes: only a request that stops the
// writing of the flash too.
Status notInterruptedWhileFlashing(const otaJob& job) {
  if (std::optional<std::string> why = job.stop->requestedWhileFlashing()) return fail(interruptedError(*why));
  return ok();
}

// A module whose firmware changed since Windows cached its GATT database answers nothing through
// the cached handles. Nothing is erased yet: one more connection reads them uncached (as the
// uncached attempt does).
otaResult retryUncached(otaRun& run, otaPosition& at) {
  run.log("NVDS_TYPE без ответа: возможно, устарел кэш GATT. Повторное подключение без кэша (Flash не изменялась).");
  closeLink(run);
  run.tell(otaProgress{.stage = updateStage::connectUncached});
  if (Status st = notInterrupted(run.job); !st) return {false, st};
  if (run.job.guard->stopped()) return {false, fail(errc::cancelled, cancelledText)};
  auto again = connectOnce(run, true, 0, false);
  if (!again) return {false, fail(again.error())};
  run.link = std::move(*again);
  if (Status st = linkReady(run); !st) return {false, st};
  return runProcedure(run, at);
}

// A module that restarts after REBOOT drops the link once Windows' supervision time-out passes:
// that is the evidence that it took the command. The success stands either way; the log says which.
std::optional<bool> watchReboot(otaTransport& link, const otaRun& run) {
  const TimePoint sent = clock().now();
  const TimePoint end = sent + rebootWatch;
  for (;;) {
    std::optional<bool> up = link.Connected();
    if (!up) return std::nullopt;  // the link cannot tell
    if (!*up) {
      run.say(fact::rebootWatched{.confirmed = true, .after = clock().now() - sent});
      return true;
    }
    if (clock().now() >= end) break;
    clock().sleepFor(rebootPoll);
  }
  run.say(fact::rebootWatched{.confirmed = false, .after = rebootWatch});
  return false;
}

Status otaBody(const otaJob& job, updateEnd& end) {
  const keepAwake awake(*job.system);
  const preciseWaits waits(*job.system);
  otaRun run(job);

  const firmwareImage& image = *job.request.image;
  run.say(fact::image{image.sha256});
  run.log("Подключение к OTA-сервису: TX / RX / Notify.");

  if (Status st = connectWithRetries(run); !st) return st;
  struct closer {
    otaRun& run;
    ~closer() { closeLink(run); }
  } closeAtEnd{run};
  if (Status st = linkReady(run); !st) return st;

  otaPosition at;
  otaResult r = runProcedure(run, at);
  if (r.unanswered && !r.flashTouched && !run.link->Uncached()) r = retryUncached(run, at);
  if (r.flashTouched) r = resumeAfterLoss(run, at, std::move(r), end);
  end.flashTouched = r.flashTouched;
  if (r.status && run.link) end.rebootConfirmed = watchReboot(*run.link, run);
  // Strict: only a confirmation the module gave passes; one nobody can tell is none.
  if (r.status && job.request.options.strictReboot && end.rebootConfirmed == false)
    return fail(errc::protocolError, "REBOOT не подтверждён: модуль остался на связи после команды");
  if (r.status && job.request.options.strictReboot && !end.rebootConfirmed)
    return fail(errc::protocolError, "REBOOT не подтверждён: состояние связи после команды неизвестно");
  return r.status;
}

}  // namespace

void runSink::say(updateFact f) const {
  if (std::optional<std::string> text = factLine(f)) {
    guard->touch(clock().now(), *text);
    if (moved) moved(*text);
  }
  report.post(std::move(f));
}

LogSink otaRun::logSink() const {
  return [sink = sink](const std::string& line) { sink.say(fact::line{line}); };
}

ProgressSink otaRun::progressSink() const {
  return [sink = sink](const otaProgress& p) { sink.tell(p); };
}

Status notInterrupted(const otaJob& job) {
  // Once erasing was permitted (a resumption's waits and connections) only a request that also
  // stops the writing of the flash counts: the others let an update being written finish.
  const std::optional<std::string> why =
      job.guard->erasePermitted() ? job.stop->requestedWhileFlashing() : job.stop->requested();
  if (why) return fail(interruptedError(*why));
  return ok();
}

Status linkReady(otaRun& run) {
  if (Status st = notInterrupted(run.job); !st) return st;
  if (run.job.guard->stopped()) return fail(errc::cancelled, cancelledText);
  run.say(fact::linkReady{});
  return ok();
}

std::optional<Error> heldByAnEarlierLink(const otaJob& job) {
  std::optional<std::string> step = job.teardowns->pending(job.request.target.Address);
  if (!step) return std::nullopt;
  return makeError(errc::platform, "Windows ещё не освободил предыдущее соединение: " + *step);
}

// Not while Windows still holds an earlier link to the device: a new one would meet its hung
// release. A link that failed half-way is torn down as every other one, within teardownLimit.
Result<std::unique_ptr<otaLink>> connectOnce(otaRun& run, bool uncached, int n, bool resumption) {
  const otaJob& job = run.job;
  const device& target = job.request.target;
  run.say(fact::attempt{.n = n,
                        .uncached = uncached,
                        .resumption = resumption,
                        .address = target.Address,
                        .addressType = target.AddressType});
  if (std::optional<Error> held = heldByAnEarlierLink(job)) {
    run.tell(fact::attemptFailed{*held});
    return fail(*held);
  }
  linkOptions o{.verbose = job.request.options.verbose, .uncached = uncached};
  o.closeFailed = [&run](std::unique_ptr<otaLink> half) {
    otaRun failed(run.job, run.sink.moved);
    failed.link = std::move(half);
    closeLink(failed);
  };
  o.facts = [sink = run.sink](const linkFact& f) { sink.say(asFact(f)); };
  o.platformFacts = [report = job.report](const linkFact& f) { report.tryPost(asFact(f)); };
  const LogSink eventLog = [report = job.report](const std::string& line) { report.tryPost(fact::line{line}); };
  auto r = job.link->openOTA(target, o, run.logSink(), eventLog);
  if (!r) run.tell(fact::attemptFailed{r.error()});
  return r;
}

Status connectWithRetries(otaRun& run, updateStage stage, int percent) {
  const bool resumption = stage == updateStage::reconnect;
  for (int n = 1; n <= connectAttempts; ++n) {
    run.tell(otaProgress{.stage = stage, .percent = percent, .attempt = n});
    if (Status st = notInterrupted(run.job); !st) return st;
    if (run.job.guard->stopped()) return fail(errc::cancelled, cancelledText);
    auto r = connectOnce(run, n == uncachedAttempt, n, resumption);
    if (r) {
      run.link = std::move(*r);
      return ok();
    }
    if (n == connectAttempts) return fail(r.error());
    clock().sleepFor(attemptPause);
  }
  return ok();
}

otaResult runProcedure(otaRun& run, otaPosition& at, std::function<void()> queried) {
  const otaJob& job = run.job;
  otaHooks hooks;
  hooks.queried = std::move(queried);
  hooks.log = run.logSink();
  hooks.progress = run.progressSink();
  hooks.pause = [](Duration d) { clock().sleepFor(d); };
  hooks.preflight = [&job, &run]() -> Status {
    if (Status st = notInterrupted(job); !st) return st;
    if (!job.guard->allowed(clock().now())) {
      // An interruption that came after the check above refused the erase through the guard.
      if (Status st = notInterrupted(job); !st) return st;
      return fail(errc::cancelled, "тайм-аут подготовки OTA: стирание Flash отменено");
    }
    run.tell(fact::line{"Подготовка завершена: разрешено стирание Flash."});
    return ok();
  };
  hooks.boundary = [&job]() -> Status { return notInterruptedWhileFlashing(job); };
  return runOTA(*run.link, job.request.image->bytes, hooks, at);
}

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

void doneSignal::raise() {
  {
    std::lock_guard lk(w.mu);
    raised = true;
  }
  clock().wake(w);
}

void otaWorker(const otaJob& job) {
  updateEnd end;
  end.status = job.system->withRT([&]() -> Status { return otaBody(job, end); });
  job.report.ended(std::move(end));
  job.guard->stop();
  job.done->raise();
}

void watchdog(std::shared_ptr<connectGuard> guard, std::shared_ptr<doneSignal> done,
              std::function<void(std::string stage)> alarm) {
  TimePoint next = clock().now() + watchdogTick;
  for (;;) {
    {
      std::unique_lock lk(done->w.mu);
      if (clock().waitUntil(done->w, lk, next, [&] { return done->raised; })) return;
    }
    auto [stage, fired] = guard->expire(clock().now());
    if (fired) {
      alarm(stage);
      return;
    }
    next += watchdogTick;
  }
}

}  // namespace tavo
