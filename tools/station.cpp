#include "station.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "app/questions.h"
#include "app/session.h"
#include "addresses.h"
#include "app/wall.h"
#include "base/format.h"
#include "base/text.h"
#include "ble/search.h"
#include "ble/target.h"
#include "evidence.h"
#include "headless/driver.h"
#include "interrupt.h"
#include "json_lines.h"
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

// The table a station ends with: what each unit's report says, one line for each try.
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
    if (!r.evidence.empty()) notes = "updated before: " + r.evidence;
    if (r.tryNo > 1) notes += fmt(" (try %d)", r.tryNo);
    if (u->triedAgain) notes += " (tried again)";
    t += left(r.targetMAC, 17) + "  " + left(r.outcome, 18) + right(fmt("%d", int64_t(secs + 0.5)), 9) + "  " +
         right(r.writeRate ? fmt("%.2f", *r.writeRate / 1000) : std::string("-"), 7) + "  " +
         right(fmt("%d/%d", r.linkLosses, r.resumes), 12) + "  " + left(yesNo(r.rebootConfirmed), 6) + "  " +
         left(r.flashTouched ? "touched" : "-", 7) + "  " + notes + "\n";
  }
  if (!t.empty() && t.back() == '\n') t.pop_back();
  v.outcome(t, false);
}

// 0 every unit updated (or skipped as holding the image); 3 any failed after erasing began;
// otherwise 1. Of a unit tried more than once, its last try.
int stationStatus(const std::vector<const unitRun*>& finals, bool countReached) {
  bool all = countReached && !finals.empty();
  for (const unitRun* u : finals) {
    if (u->report.exitStatus == exitTouched) return exitTouched;
    all = all && u->report.exitStatus == exitUpdated;
  }
  return all ? exitUpdated : exitUntouched;
}

// A try that may be made again (--retry): not updated, its flash untouched, not stopped by a
// signal, and nothing of it left inside Windows (a call that has not returned, a link not yet
// released: a second session to the same device would meet them).
bool retryable(const unitRun& u, int workersLeft) {
  const runReport& r = u.report;
  return r.exitStatus == exitUntouched && !r.flashTouched && !r.interrupted && !r.cleanupHung && workersLeft == 0 &&
         !r.targetMAC.empty();
}

}  // namespace

int stationCommand(const cliArgs& a, cliIO io, cliPlatform& p, runFeed& feed, const std::string& runID) {
  Result<sharedImage> image = checkImage(a, io);
  if (!image) return refuseRun(a, io, feed, runID, image.error().text, true);
  Result<std::unique_ptr<runRecords>> opened = runRecords::open(a, runID);
  if (!opened) return refuseRun(a, io, feed, runID, opened.error().text, false);
  runRecords& records = **opened;
  const uint64_t size = (*image)->bytes.size();
  if (Status s = p.begin(a, size); !s) return refuseRun(a, io, feed, runID, s.error().text, false);

  consoleView v(shownIO(io, a.json), a.quiet);
  v.tell(&feed);
  interruptHub hub(io.signals, v, true);
  // The log's stamps follow the clock the run is on (the simulated one passes in a moment).
  const wallClockPin pinned;
  const TimePoint started = clock().now();
  feed.runStart(a, runID, p.hostName());
  feed.image(describeImage(**image));
  const int parallel = a.parallel > 0 ? a.parallel : defaultParallel;
  const platformParts inner = p.platform();
  auto ops = std::make_shared<stationOps>(inner.link);
  const platformParts platform{ops, inner.pairing, inner.system};
  const LogSink searchLog = [&v](const std::string& line) { v.log("search", line); };
  stationSummary head = runHead(a, p, **image, started);
  head.parallel = parallel;
  head.origin = started;
  records.begin(head);
  runEnding ending;
  ending.folder = records.folder();
  const auto ended = [&](int status) {
    ending.exitStatus = status;
    ending.interrupted = hub.stopping();
    if (std::string why = feed.logFailure(); !why.empty()) v.warn(why);
    feed.runEnd(ending);
    return status;
  };
  // The end of a run that never started a unit.
  const auto endedEarly = [&](const std::string& line) {
    v.outcome(line, true);
    records.finish(exitUntouched, hub.stopping(), a.count > 0 ? std::optional<bool>(false) : std::nullopt, p.endOfRun(),
                   isoLocalTime(clock().now()), v);
    if (a.count > 0) ending.countReached = false;
    return ended(exitUntouched);
  };

  // What earlier runs recorded: the units that hold this image already (--skip-updated).
  const std::string sha = hexLower((*image)->sha256);
  updateEvidence evidence;
  if (a.skipUpdated) {
    evidence = updateEvidence::read(a.reportDir);
    v.say(fmt("--skip-updated: %d unit records read in %s", evidence.records(), a.reportDir));
    if (evidence.ignored() > 0)
      v.warn(fmt("--skip-updated: %d files in %s were left out as no record this run can trust (%s)",
                 evidence.ignored(), a.reportDir, evidence.firstIgnored()));
  }
  const auto heldBefore = [&](const device& d) -> std::string {
    if (!a.skipUpdated) return "";
    return evidence.holds(d.Address, sha).value_or("");
  };
  const unitFilter filter{a.namePrefix, a.minRssi};
  std::set<uint64_t> toldLeftOut;
  // A unit found that a filter leaves out: said once.
  const auto leftOutOf = [&](const device& d) {
    const std::optional<leftOut> why = filtered(filter, d);
    if (why && toldLeftOut.insert(d.Address).second) {
      v.say(d.MAC() + ": left out: " + why->text);
      feed.unitPlan(d, "filtered", why->token, "");
    }
    return why.has_value();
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
  // A dry run of --count looks once, as --all does, at what is in reach now.
  if (a.all || (a.count > 0 && a.dryRun)) {
    // Both passes of the program's search, for every scanner in reach.
    feed.searching();
    const TimePoint from = clock().now();
    scanResult first = searchPass(firstPassTime);
    if (!hub.stopping()) clock().sleepFor(passPause);
    scanResult second = hub.stopping() ? scanResult{} : searchPass(secondPassTime);
    if (hub.stopping()) return endedEarly("not updated: interrupted during the search (flash untouched)");
    int left = 0;
    for (const device& d : mergeAdvertisements(first.devices, second.devices)) {
      if (!d.OTA) continue;
      if (leftOutOf(d)) {
        ++left;
        continue;
      }
      units.push_back(d);
      records.searched(d.MAC(), from, clock().now());
    }
    if (units.empty())
      return endedEarly(left > 0
                            ? fmt("not updated: none of the %d devices with the OTA service found passed "
                                  "--name-prefix and --min-rssi (flash untouched)",
                                  left)
                            : std::string("not updated: no device with the OTA service was found (flash untouched)"));
  }
  // Those the records show holding this image already are left out of the update.
  std::vector<device> toUpdate;
  std::vector<std::pair<device, std::string>> skipped;
  for (const device& d : units) {
    const std::string held = heldBefore(d);
    feed.unitPlan(d, held.empty() ? "update" : "skip", "", held);
    if (held.empty()) {
      toUpdate.push_back(d);
      continue;
    }
    skipped.emplace_back(d, held);
    v.say(d.MAC() + ": skipped: its record " + held + " shows it updated with this image, REBOOT confirmed");
  }

  if (a.dryRun) {
    // Everything up to the start question, and nothing connected.
    const int would = a.count > 0 ? std::min(a.count, int(toUpdate.size())) : int(toUpdate.size());
    ending.wouldUpdate = would;
    ending.skipped = int(skipped.size());
    v.outcome(fmt("dry run: %d units would be updated, %d skipped as updated before; nothing was connected%s", would,
                  skipped.size(),
                  a.count > 0 ? fmt(" (--count %d: the units in reach now; the run takes them as they come)", a.count)
                              : std::string()),
              false);
    p.endOfRun();
    return ended(would > 0 ? exitUpdated : exitUntouched);
  }

  const int waitSeconds = a.waitSeconds > 0 ? a.waitSeconds : defaultWaitSeconds;
  // The check of the single unit's road for every address given: those that differ from the
  // scanner step 1 confirmed are confirmed once, together (or by --force-mac).
  const pairedDevice stepOne = a.addresses.empty() ? pairedDevice{} : p.stepOne();
  bool macConfirmed = false;
  if (const uint64_t expected = preparedBLEAddress(stepOne); expected != 0) {
    std::vector<device> others;
    for (const device& d : toUpdate)
      if (d.Address != expected) others.push_back(d);
    if (!others.empty()) {
      question q;
      q.kind = questionKind::otherMACs;
      q.expected = expected;
      q.units = others;
      // --force-mac answers it without a word, as before.
      if (a.forceMAC) {
        feed.question("", q, "--force-mac");
        feed.answer("", q, true, "--force-mac");
      } else if (!askOperator(v, &feed, "", "", q)) {
        return endedEarly("not updated: the addresses were not confirmed (flash untouched)");
      }
      macConfirmed = true;
    }
  }
  macConfirmed = macConfirmed || a.forceMAC;
  if (!toUpdate.empty() || a.count > 0) {
    const question q = startQuestion(toUpdate, a, size, waitSeconds);
    if (!a.yes) {
      if (!askOperator(v, &feed, "", "", q))
        return endedEarly("not updated: the update was not confirmed (flash untouched)");
    } else {
      answeredBy(v, &feed, "", "", q, "--yes");
    }
  }
  if (hub.stopping()) return endedEarly("not updated: interrupted before any unit started (flash untouched)");

  // Each unit a session of its own on a UI thread of its own, `parallel` of them at a time. Its
  // verdict and its report are made on its thread as it ends. A unit tried again (--retry) is a
  // try of its own: a slot, a session and a report.
  struct slot {
    device target;
    int tryNo = 1;
    std::unique_ptr<headlessUi> ui;
    std::unique_ptr<appDriver> driver;
    unitRun run;
    std::thread thread;
  };
  std::deque<slot> slots;  // stable addresses
  struct pending {
    device target;
    int tryNo = 1;
  };
  struct tally {
    Waitable w;
    int running = 0;
    std::deque<pending> again;  // tries to make once the others have started
  };
  auto t = std::make_shared<tally>();
  std::mutex verdictMu;  // the platform's verdict looks at the world the other units run in
  const std::string version = p.version();
  std::set<uint64_t> tried;  // units with a try started
  // A unit the records show holding the image: reported skipped, never connected.
  const auto skip = [&](const device& d, const std::string& held) {
    slot& s = slots.emplace_back();
    s.target = d;
    unitRun& u = s.run;
    runReport& rep = u.report;
    u.unit = d.MAC();
    rep.file = describeImage(**image);
    rep.host = p.hostName();
    rep.tag = a.tag;
    rep.origin = rep.endedAt = u.endedAt = clock().now();
    rep.start = rep.end = isoLocalTime(rep.origin);
    rep.targetName = d.RSSI == rssiUnknown ? std::string() : d.Name;
    rep.targetMAC = d.MAC();
    rep.addressType = addressTypeName(d.AddressType);
    rep.outcome = "skipped";
    rep.exitStatus = exitUpdated;
    rep.evidence = held;
    rep.leaks = "";
    feed.unitEnd(rep, false, records.unitEnded(rep, int(slots.size()) - 1, v));
  };
  const auto start = [&](const device& target, int tryNo) {
    slot& s = slots.emplace_back();
    s.target = target;
    s.tryNo = tryNo;
    tried.insert(target.Address);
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
      plan.feed = &feed;
      plan.tryNo = ps->tryNo;
      plan.position = position;
      ps->driver = std::make_unique<appDriver>(*ps->ui, plan.platform, unitAnswers(a, plan, v, ps->run));
      runUnit(*ps->driver, ps->run, a, plan, v, p, hub, *image);
      {
        std::lock_guard lk(verdictMu);
        applyVerdict(ps->run, a, p, v, **image);
      }
      warnAbout(ps->run, v);
      const bool mayTry = ps->tryNo <= a.retry && !hub.stopping();
      const bool again = mayTry && retryable(ps->run, runningWorkers(ps->driver->session));
      if (mayTry && !again && retryable(ps->run, 0))
        v.say(
            "not updated, its flash untouched, but not tried again: a call of its last try has not returned from "
            "Windows",
            plan.unit);
      ps->run.triedAgain = again;
      feed.unitEnd(ps->run.report, again, records.unitEnded(ps->run.report, position, v));
      if (again)
        v.say(fmt("not updated, its flash untouched: tried again after the others (try %d of %d)", ps->tryNo + 1,
                  a.retry + 1),
              plan.unit);
      {
        std::lock_guard lk(t->w.mu);
        --t->running;
        if (again) t->again.push_back({ps->target, ps->tryNo + 1});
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
  // The tries to make again, as the units that need them end, until none runs and none waits.
  const auto tryAgain = [&] {
    for (;;) {
      pending next;
      {
        std::unique_lock lk(t->w.mu);
        for (;;) {
          if (!t->again.empty() || t->running == 0) break;
          clock().waitUntil(t->w, lk, clock().now() + 100ms, [&] { return !t->again.empty() || t->running == 0; });
          lk.unlock();
          const bool stop = hub.stopping();
          lk.lock();
          if (stop) return;
        }
        if (t->again.empty()) return;
        next = t->again.front();
        t->again.pop_front();
      }
      if (!awaitRoom(parallel)) return;
      start(next.target, next.tryNo);
    }
  };

  for (const auto& [d, held] : skipped) skip(d, held);
  std::optional<bool> countReached;
  if (a.count > 0) {
    // A line: units come one after another; each starts as soon as it is seen. The wait runs
    // from the start of the first search, once the questions are answered.
    const TimePoint deadline = clock().now() + std::chrono::seconds(waitSeconds);
    int handled = 0;
    std::set<uint64_t> seen;
    while (handled < a.count && clock().now() < deadline && !hub.stopping()) {
      feed.searching();
      const TimePoint from = clock().now();
      scanResult r = searchPass(std::min<Duration>(firstPassTime, deadline - clock().now()));
      for (const device& d : r.devices) {
        if (!d.OTA || seen.contains(d.Address) || handled >= a.count || leftOutOf(d)) continue;
        seen.insert(d.Address);
        records.searched(d.MAC(), from, clock().now());
        if (const std::string held = heldBefore(d); !held.empty()) {
          feed.unitPlan(d, "skip", "", held);
          v.say(d.MAC() + ": skipped: its record " + held + " shows it updated with this image, REBOOT confirmed");
          skip(d, held);
          ++handled;
          continue;
        }
        feed.unitPlan(d, "update", "", "");
        if (!awaitRoom(parallel)) break;
        start(d, 1);
        ++handled;
      }
    }
    countReached = handled >= a.count;
    if (hub.stopping()) v.warn(fmt("--count %d: interrupted after %d units had started", a.count, handled));
    else if (!*countReached) v.warn(fmt("--count %d: %d units were found within %d s", a.count, handled, waitSeconds));
    tryAgain();
  } else {
    for (const device& d : toUpdate) {
      if (!awaitRoom(parallel)) break;
      start(d, 1);
    }
    tryAgain();
    if (hub.stopping() && tried.size() < toUpdate.size())
      v.warn(fmt("interrupted: %d of %d units were not started (flash untouched)", toUpdate.size() - tried.size(),
                 toUpdate.size()));
  }
  {
    std::unique_lock lk(t->w.mu);
    clock().waitUntil(t->w, lk, kNever, [&] { return t->running == 0; });
  }
  for (slot& s : slots)
    if (s.thread.joinable()) s.thread.join();
  v.end();

  // What the run left behind, then the table and the summary. Where the platform can end the
  // calls that hang (the simulated world), every unit's workers end now; where it cannot
  // (Windows), they are left behind: nothing waits for them, and none may erase any more.
  const bool released = p.release();
  for (slot& s : slots) {
    if (!s.driver) continue;
    if (!released) s.driver->abandonWorkers();
    s.driver.reset();
  }
  const std::string leaks = p.endOfRun();
  if (!leaks.empty()) v.warn("platform objects left alive: " + leaks);
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i].run.road.target) records.unitLeaks(int(i), p.leaksOf(slots[i].run.road.target->Address), v);
  std::vector<const unitRun*> runs;
  std::map<uint64_t, const unitRun*> last;  // each unit's last try
  for (const slot& s : slots) {
    runs.push_back(&s.run);
    last[s.target.Address] = &s.run;
  }
  std::vector<const unitRun*> finals;
  for (const auto& [address, u] : last) {
    finals.push_back(u);
    ending.count(u->report);
  }
  // Units of a list that never started count as not updated.
  const bool everyUnitStarted = a.count > 0 || tried.size() == toUpdate.size();
  printTable(v, runs);
  const int status = stationStatus(finals, countReached.value_or(true) && everyUnitStarted);
  records.finish(status, hub.stopping(), countReached, leaks, isoLocalTime(clock().now()), v);
  ending.countReached = countReached;
  return ended(status);
}

}  // namespace tavo
