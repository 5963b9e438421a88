#include "station.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <set>
#include <thread>

#include "app/questions.h"
#include "app/session.h"
#include "app/wall.h"
#include "base/format.h"
#include "ble/search.h"
#include "ble/target.h"
#include "headless/driver.h"
#include "interrupt.h"
#include "records.h"
#include "report.h"
#include "station_ops.h"
#include "unit.h"
#include "update.h"
#include "view.h"

namespace tavo {
namespace {

// --count without --wait gives up after this long.
constexpr int defaultWaitSeconds = 600;

// The start question for a list of units, or for --count units: once, for all of them.
question startQuestion(const std::vector<device>& units, const cliArgs& a, uint64_t size, int waitSeconds) {
  question q;
  q.kind = a.count > 0 ? questionKind::startCount : questionKind::startList;
  q.file = a.file;
  q.size = size;
  if (a.count > 0) {
    q.count = a.count;
    q.waitSeconds = waitSeconds;
  } else {
    q.units = units;
  }
  return q;
}

std::string yesNo(std::optional<bool> b) { return b ? (*b ? "yes" : "no") : "-"; }

// The table a station ends with: what each unit's report says, one line each.
void printTable(consoleView& v, const std::vector<const unitRun*>& runs) {
  const auto right = [](std::string s, size_t w) { return std::string(w - std::min(w, s.size()), ' ') + s; };
  const auto left = [](std::string s, size_t w) { return s + std::string(w - std::min(w, s.size()), ' '); };
  std::string t = "unit               outcome             seconds     kB/s  lost/resumed  reboot  flash    error\n";
  for (const unitRun* u : runs) {
    const runReport& r = u->report;
    const double secs = std::chrono::duration<double>(u->endedAt - r.origin).count();
    std::string notes = r.error.empty() ? "-" : r.error;
    if (r.interrupted) notes += " (interrupted)";
    if (r.alarm) notes += " (watchdog)";
    if (r.cleanupHung) notes += " (a release call hung)";
    t += left(r.targetMAC, 17) + "  " + left(r.outcome, 18) + right(fmt("%d", int64_t(secs + 0.5)), 9) + "  " +
         right(r.writeRate ? fmt("%.2f", *r.writeRate / 1000) : std::string("-"), 7) + "  " +
         right(fmt("%d/%d", r.linkLosses, r.resumes), 12) + "  " + left(yesNo(r.rebootConfirmed), 6) + "  " +
         left(r.flashTouched ? "touched" : "-", 7) + "  " + notes + "\n";
  }
  if (!t.empty() && t.back() == '\n') t.pop_back();
  v.outcome(t, false);
}

// 0 every unit updated; 3 any failed after erasing began; otherwise 1.
int stationStatus(const std::vector<const unitRun*>& runs, bool countReached) {
  bool all = countReached && !runs.empty();
  for (const unitRun* u : runs) {
    if (u->report.exitStatus == exitTouched) return exitTouched;
    all = all && u->report.exitStatus == exitUpdated;
  }
  return all ? exitUpdated : exitUntouched;
}

}  // namespace

int stationCommand(const cliArgs& a, cliIO io, cliPlatform& p) {
  Result<sharedImage> image = checkImage(a, io);
  if (!image) return exitUsage;
  Result<std::unique_ptr<runRecords>> opened = runRecords::open(a, newRunID());
  if (!opened) return usageError(io, opened.error().text);
  runRecords& records = **opened;
  const uint64_t size = (*image)->bytes.size();
  if (Status s = p.begin(a, size); !s) return usageError(io, s.error().text);

  consoleView v(io, a.quiet);
  interruptHub hub(io.signals, v, true);
  // The log's stamps follow the clock the run is on (the simulated one passes in a moment).
  const wallClockPin pinned;
  const TimePoint started = clock().now();
  const int parallel = a.parallel > 0 ? a.parallel : defaultParallel;
  const platformParts inner = p.platform();
  auto ops = std::make_shared<stationOps>(inner.link);
  const platformParts platform{ops, inner.pairing, inner.system};
  const LogSink searchLog = [&v](const std::string& line) { v.log("search", line); };
  stationSummary head = runHead(a, p, **image, started);
  head.parallel = parallel;
  records.begin(head);
  // The end of a run that never started a unit.
  const auto endedEarly = [&](const std::string& line) {
    v.outcome(line, true);
    records.finish(exitUntouched, hub.stopping(), a.count > 0 ? std::optional<bool>(false) : std::nullopt, p.endOfRun(),
                   isoLocalTime(clock().now()), v);
    return exitUntouched;
  };

  // The units: the addresses given, or the OTA devices a search finds. A signal ends a search
  // within a tenth of a second.
  std::vector<device> units;
  const auto stopSearch = [&hub] { return hub.stopping(); };
  const auto searchPass = [&](Duration d) {
    scanResult r = ops->scan(d, searchLog, stopSearch);
    if (r.err && r.err->code != errc::cancelled) v.log("search", "Ошибка поиска: " + r.err->text);
    return r;
  };
  for (uint64_t address : a.addresses) units.push_back(addressedTarget(address));
  if (a.all) {
    // Both passes of the program's search, for every scanner in reach.
    scanResult first = searchPass(firstPassTime);
    if (!hub.stopping()) clock().sleepFor(passPause);
    scanResult second = hub.stopping() ? scanResult{} : searchPass(secondPassTime);
    if (hub.stopping()) return endedEarly("not updated: interrupted during the search (flash untouched)");
    for (const device& d : mergeAdvertisements(first.devices, second.devices))
      if (d.OTA) units.push_back(d);
    if (units.empty()) return endedEarly("not updated: no device with the OTA service was found (flash untouched)");
  }
  const int waitSeconds = a.waitSeconds > 0 ? a.waitSeconds : defaultWaitSeconds;
  // The check of the single unit's road for every address given: those that differ from the
  // scanner step 1 confirmed are confirmed once, together (or by --force-mac).
  const pairedDevice stepOne = a.addresses.empty() ? pairedDevice{} : p.stepOne();
  bool macConfirmed = a.forceMAC;
  if (const uint64_t expected = preparedBLEAddress(stepOne); expected != 0 && !macConfirmed) {
    std::vector<device> others;
    for (const device& d : units)
      if (d.Address != expected) others.push_back(d);
    if (!others.empty()) {
      question q;
      q.kind = questionKind::otherMACs;
      q.expected = expected;
      q.units = others;
      if (!v.ask(questionText(q))) return endedEarly("not updated: the addresses were not confirmed (flash untouched)");
      macConfirmed = true;
    }
  }
  const std::string startText = questionText(startQuestion(units, a, size, waitSeconds));
  if (!a.yes) {
    if (!v.ask(startText)) return endedEarly("not updated: the update was not confirmed (flash untouched)");
  } else {
    v.say(startText + " [y/N] yes (--yes)");
  }
  if (hub.stopping()) return endedEarly("not updated: interrupted before any unit started (flash untouched)");

  // Each unit a session of its own on a UI thread of its own, `parallel` of them at a time. Its
  // verdict and its report are made on its thread as it ends.
  struct slot {
    device target;
    std::unique_ptr<headlessUi> ui;
    std::unique_ptr<appDriver> driver;
    unitRun run;
    std::thread thread;
  };
  std::deque<slot> slots;  // stable addresses
  struct tally {
    Waitable w;
    int running = 0;
  };
  auto t = std::make_shared<tally>();
  std::mutex verdictMu;  // the platform's verdict looks at the world the other units run in
  const std::string version = p.version();
  const auto start = [&](const device& target) {
    slot& s = slots.emplace_back();
    s.target = target;
    ops->enroll(target.Address);
    s.ui = std::make_unique<headlessUi>();
    {
      std::lock_guard lk(t->w.mu);
      ++t->running;
    }
    s.thread = clock().spawn([&, t, ps = &s, position = int(slots.size()) - 1] {
      unitPlan plan;
      plan.unit = ps->target.MAC();
      plan.target = ps->target;
      plan.startConfirmed = true;
      plan.macConfirmed = macConfirmed;
      plan.stepOne = stepOne;
      plan.version = version;
      plan.platform = platform;
      plan.releaseHangs = false;
      ps->driver = std::make_unique<appDriver>(*ps->ui, plan.platform, unitAnswers(a, plan, v));
      runUnit(*ps->driver, ps->run, a, plan, v, p, hub, *image);
      {
        std::lock_guard lk(verdictMu);
        applyVerdict(ps->run, a, p, v, **image);
      }
      warnAbout(ps->run, v);
      records.unitEnded(ps->run.report, position, v);
      {
        std::lock_guard lk(t->w.mu);
        --t->running;
      }
      clock().wake(t->w);
    });
  };
  // Room for one more unit, or a signal asked the run to stop (then false).
  const auto awaitRoom = [&](int below) {
    std::unique_lock lk(t->w.mu);
    while (!clock().waitUntil(t->w, lk, clock().now() + 100ms, [&] { return t->running < below; })) {
      lk.unlock();
      const bool stop = hub.stopping();
      lk.lock();
      if (stop) return false;
    }
    return !hub.stopping();
  };

  std::optional<bool> countReached;
  if (a.count > 0) {
    // A line: units come one after another; each starts as soon as it is seen. The wait runs
    // from the start of the first search, once the questions are answered.
    const TimePoint deadline = clock().now() + std::chrono::seconds(waitSeconds);
    int handled = 0;
    std::set<uint64_t> seen;
    while (handled < a.count && clock().now() < deadline && !hub.stopping()) {
      scanResult r = searchPass(std::min<Duration>(firstPassTime, deadline - clock().now()));
      for (const device& d : r.devices) {
        if (!d.OTA || !seen.insert(d.Address).second || handled >= a.count) continue;
        if (!awaitRoom(parallel)) break;
        start(d);
        ++handled;
      }
    }
    countReached = handled >= a.count;
    if (hub.stopping()) v.warn(fmt("--count %d: interrupted after %d units had started", a.count, handled));
    else if (!*countReached) v.warn(fmt("--count %d: %d units were found within %d s", a.count, handled, waitSeconds));
  } else {
    for (const device& d : units) {
      if (!awaitRoom(parallel)) break;
      start(d);
    }
    if (hub.stopping() && slots.size() < units.size())
      v.warn(fmt("interrupted: %d of %d units were not started (flash untouched)", units.size() - slots.size(),
                 units.size()));
  }
  {
    std::unique_lock lk(t->w.mu);
    clock().waitUntil(t->w, lk, kNever, [&] { return t->running == 0; });
  }
  for (slot& s : slots) s.thread.join();
  v.end();

  // What the run left behind, then the table and the summary. Where the platform can end the
  // calls that hang (the simulated world), every unit's workers end now; where it cannot
  // (Windows), they are left behind: nothing waits for them, and none may erase any more.
  const bool released = p.release();
  for (slot& s : slots) {
    if (!released) s.driver->abandonWorkers();
    s.driver.reset();
  }
  const std::string leaks = p.endOfRun();
  if (!leaks.empty()) v.warn("platform objects left alive: " + leaks);
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i].run.road.target) records.unitLeaks(int(i), p.leaksOf(slots[i].run.road.target->Address), v);
  std::vector<const unitRun*> runs;
  for (const slot& s : slots) runs.push_back(&s.run);
  // Units of a list that never started count as not updated.
  const bool everyUnitStarted = a.count > 0 || slots.size() == units.size();
  printTable(v, runs);
  const int status = stationStatus(runs, countReached.value_or(true) && everyUnitStarted);
  records.finish(status, hub.stopping(), countReached, leaks, isoLocalTime(clock().now()), v);
  return status;
}

}  // namespace tavo
