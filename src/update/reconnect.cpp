// A link lost once erasing began: the module keeps its flash and its OTA mode, so the update goes
// on where its answers stopped, over a new link to the same scanner.

#include "base/format.h"
#include "update/run.h"

namespace tavo {
namespace {

int64_t seconds(Duration d) { return std::chrono::duration_cast<std::chrono::seconds>(d).count(); }
// Whole seconds left, rounded up: the countdown never shows 0 while it still waits.
// Where the writing goes on: from the start while pages are left to erase, else at the first page
// the unanswered frame may have reached.
uint64_t resumeOffset(const otaPosition& at, uint64_t length) {
  if (at.erased * otaPageSize < length) return 0;
  if (at.written >= length) return length;
  return pagesToRewrite(at.written, length).first * otaPageSize;
}

int secondsLeft(Duration d) { return int(std::chrono::ceil<std::chrono::seconds>(std::max(d, Duration{})).count()); }

// Waits for the scanner's advertisement at its address, in short passes, up to resumeWait; each
// pass tells the seconds left and ends with `passed`. Only its address identifies it: a device
// that advertises the same name elsewhere is another device, and one update must never go on in
// another scanner's module. A device at the address without the OTA service is not back either.
Status awaitAdvertisement(otaRun& run, int percent, const std::function<void()>& passed) {
  const otaJob& job = run.job;
  const uint64_t address = job.request.target.Address;
  const std::string mac = job.request.target.MAC();
  const TimePoint from = clock().now();
  const TimePoint until = from + resumeWait;
  run.log(fmt("Ожидание сканера %s в эфире (до %d с)", mac, seconds(resumeWait)));
  const LogSink quiet = [](const std::string&) {};
  while (clock().now() < until) {
    if (Status st = notInterrupted(job); !st) return st;
    run.tell(otaProgress{.stage = updateStage::linkLost,
                         .percent = percent,
                         .secondsLeft = secondsLeft(until - clock().now()),
                         .address = address});
    const scanResult r = job.link->scan(std::min<Duration>(resumeScanPass, until - clock().now()), quiet,
                                        [&job] { return !notInterrupted(job); });
    passed();
    for (const device& d : r.devices)
      if (d.Address == address && d.OTA) {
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
  return fail(errc::notFound, fmt("сканер %s не появился в эфире за %d с", mac, seconds(resumeWait)));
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
  run.job.workers->start([rec, moved, percent, job = run.job]() mutable {
    otaRun mine(job, [moved](const std::string& line) { moved(&line); });
    // In an apartment of its own, as every job; the link it opens is used and closed in others,
    // as the first connection's is (the Bluetooth objects are agile).
    Status st = job.system->withRT([&]() -> Status {
      Status found = awaitAdvertisement(mine, percent, [&] { moved(nullptr); });
      if (found) found = connectWithRetries(mine, updateStage::reconnect, percent);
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

}  // namespace

otaResult resumeAfterLoss(otaRun& run, otaPosition& at, otaResult r, updateEnd& end) {
  const otaJob& job = run.job;
  const uint64_t length = job.request.image->bytes.size();
  int begun = 0;  // resumptions begun
  while (!r.status && r.resumable) {
    ++end.linkLosses;
    if (!job.request.options.resume) return r;
    if (begun == maxResumes) {
      run.say(fact::resumesExhausted{maxResumes + 1});
      return r;
    }
    ++begun;
    const int percent = positionPercent(at, length);
    run.say(fact::linkLost{.flashAddress = at.base + uint32_t(at.written),
                           .written = at.written,
                           .total = length,
                           .resume = begun,
                           .of = maxResumes});
    run.tell(otaProgress{.stage = updateStage::linkLost,
                         .percent = percent,
                         .secondsLeft = int(std::chrono::duration_cast<std::chrono::seconds>(resumeWait).count()),
                         .address = job.request.target.Address});
    closeLink(run);
    auto back = reconnect(run, percent);
    if (!back) {
      // Stopped on purpose while reconnecting: that is what ended the update, not the loss.
      if (back.error().code == errc::cancelled) return {true, fail(back.error())};
      run.log("Повторное подключение не удалось: " + back.error().text);
      return r;
    }
    run.link = std::move(*back);
    run.say(fact::linkReady{.resumption = true});
    otaResult again = runProcedure(run, at, [&] {
      ++end.resumes;
      run.tell(fact::resumed{.resume = begun, .from = resumeOffset(at, length)});
    });
    if (again.restarted) {
      // Nothing of the update is left in the module: the loss is what ended it.
      run.log(again.status.error().text);
      return r;
    }
    r = std::move(again);
  }
  return r;
}

}  // namespace tavo
