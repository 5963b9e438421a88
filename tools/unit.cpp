#include "unit.h"

#include <filesystem>

#include "app/browse.h"
#include "app/launch.h"
#include "app/preparation_flow.h"
#include "app/scan.h"
#include "app/session.h"
#include "app/wall.h"
#include "base/format.h"
#include "base/text.h"
#include "ota/update.h"

namespace tavo {
namespace {

// One line of the event log without its CR LF.
std::string lineOf(std::string_view stored) {
  while (!stored.empty() && (stored.back() == '\n' || stored.back() == '\r')) stored.remove_suffix(1);
  return std::string(stored);
}

// The exit status and the error text of a road, as the program itself saw it.
void judge(unitRun& u) {
  const updateReport& r = u.road;
  runReport& rep = u.report;
  rep.exitStatus = exitUntouched;
  if (r.done && !r.err) {
    rep.exitStatus = exitUpdated;
  } else if (r.done) {
    rep.error = r.err->text;
    rep.exitStatus = r.flashTouched ? exitTouched : exitUntouched;
  } else if (r.alarm) {
    rep.error = fmt("Windows BLE не завершил операцию (этап: %s)", r.alarmStage);
  } else if (u.signals.interrupted) {
    rep.error = "interrupted before erasing began";
  } else if (r.refused) {
    rep.error = r.refused->text;
  }
}

void setOutcome(runReport& rep) {
  rep.outcome = rep.exitStatus == exitUpdated   ? "updated"
                : rep.exitStatus == exitTouched ? "failed-after-erase"
                                                : "not-updated";
}

// The road through the session's API: the search or the given target, the questions, the request.
void drive(appDriver& d, unitRun& u, const cliArgs& a, const unitPlan& plan, const sharedImage& image,
           const std::function<bool()>& keepWaiting) {
  updateReport& r = u.road;
  scannerSession& s = d.session;
  const TimePoint end = clock().now() + 4h;
  const auto waiting = [&] {
    if (!keepWaiting || keepWaiting()) return true;
    r.gaveUp = true;
    return false;
  };
  device target;
  if (plan.target) {
    target = *plan.target;
  } else {
    const TimePoint from = clock().now();
    startScan(s);
    if (!d.runUntil([&] { return !busy(s) || !waiting(); }, end - clock().now()) || r.gaveUp) {
      // The search ends within a tenth of a second; its end is then no one's business.
      cancelSearch(s);
      d.runUntil([&] { return !busy(s); }, 1s);
      r.refused =
          r.gaveUp ? makeError(errc::cancelled, "the search was interrupted") : makeError("the BLE search did not end");
      return;
    }
    r.found = searchRows(s);
    r.searchedAt = clock().now();
    u.track.searched(from, r.searchedAt);
    Result<int> picked = plan.choose(r.found, preselectedRow(s), r.searchError);
    if (!picked) {
      r.refused = picked.error();
      return;
    }
    target = r.found[size_t(*picked)];
  }
  r.target = target;
  if (!confirmUpdate(s, target, baseName(image->path), image->bytes.size())) {
    r.refused = makeError("the update was not confirmed");
    return;
  }
  updateRequest req{.target = target,
                    .image = image,
                    .options = {.verbose = a.verbose, .resume = a.resume, .strictReboot = a.strict}};
  if (Status st = startUpdate(s, std::move(req)); !st) {
    r.refused = st.error();
    return;
  }
  r.started = true;
  r.startedAt = clock().now();
  awaitUpdate(d, r, 30s, end, waiting);
}

}  // namespace

imageFacts describeImage(const firmwareImage& image) {
  imageFacts f;
  f.path = image.path;
  std::error_code ec;
  const std::filesystem::path abs =
      std::filesystem::absolute(std::filesystem::path(std::u8string(image.path.begin(), image.path.end())), ec);
  const std::u8string u8 = abs.u8string();
  f.absolutePath = ec ? image.path : std::string(u8.begin(), u8.end());
  f.size = image.bytes.size();
  f.sha256 = hexLower(image.sha256);
  f.rebootChecksum = image.rebootChecksum;
  return f;
}

std::function<bool(const question&)> unitAnswers(const cliArgs& a, const unitPlan& plan, consoleView& v) {
  return [&a, &v, startConfirmed = plan.startConfirmed, macConfirmed = plan.macConfirmed,
          unit = plan.unit](const question& q) {
    const auto given = [&](const char* why) {
      v.say(questionText(q) + " [y/N] yes (" + why + ")", unit);
      return true;
    };
    switch (q.kind) {
      case questionKind::startUpdate:
        if (startConfirmed) return given(a.yes ? "--yes" : "the station's list");
        break;
      case questionKind::otherMAC:
        if (a.forceMAC || macConfirmed) return given(a.forceMAC ? "--force-mac" : "the station's list");
        break;
      case questionKind::backToSX00: return false;
      default: break;
    }
    return v.ask(questionText(q), unit);
  };
}

void runUnit(appDriver& d, unitRun& u, const cliArgs& a, const unitPlan& plan, consoleView& v, cliPlatform& p,
             interruptHub& hub, const sharedImage& image) {
  runReport& rep = u.report;
  u.unit = plan.unit;
  rep.file = describeImage(*image);
  rep.host = p.hostName();
  rep.tag = a.tag;
  rep.origin = clock().now();
  rep.start = isoLocalTime(rep.origin);

  observe(d.session, {.record =
                          [&u, &v, unit = plan.unit](const uiRecord& r) {
                            if (u.judged) return;
                            recordRoad(u.road, r);
                            const auto* told = std::get_if<ev::reported>(&r.event);
                            if (!told) return;
                            noteFact(u.report, told->fact);
                            if (const auto* pr = std::get_if<otaProgress>(&told->fact)) {
                              u.track.record(*pr, r.at);
                              v.progress(unit, u.track, fmt("%d ", pr->percent) + std::string(stageName(pr->stage)));
                            }
                          },
                      .line =
                          [&u, &v, unit = plan.unit](std::string_view stored) {
                            std::string line = lineOf(stored);
                            u.report.log.push_back(line);
                            v.log(unit, line);
                          }});
  assumePrepared(d.session, plan.stepOne, plan.version);
  drive(d, u, a, plan, image, [&] { return hub.poll(u.signals, d.session); });
  hub.poll(u.signals, d.session);  // a signal that came while a question waited for its answer
  hub.ended(u.signals);
  u.judged = true;
  u.track.finished(u.road.done ? u.road.doneAt : clock().now());
  u.endedAt = u.road.done ? u.road.doneAt : clock().now();
  // The verdict is this one: a worker still inside a platform call may not begin erasing after it.
  if (u.road.started && !u.road.done) interruptUpdate(d.session, "проверка этого сканера окончена", false);
  if (u.road.target) u.cleanupHung = unfinishedTeardowns(d.session, u.road.target->Address) > 0;
  if (plan.releaseHangs && runningWorkers(d.session) > 0) {
    // A platform call that hangs will not end by itself (a connection, a release call, an
    // abandoned reconnection): end it and let the worker finish, or, where nothing can end it,
    // leave it behind, as the window may be closed after the alarm. A station does this for all
    // its units at its end.
    if (p.release()) d.runUntil([&d] { return runningWorkers(d.session) == 0; }, 10min);
    if (runningWorkers(d.session) > 0) d.abandonWorkers();
  }

  judge(u);
  if (u.road.target) {
    const device& t = *u.road.target;
    rep.targetName = !rep.linkName.empty() ? rep.linkName : t.RSSI == rssiUnknown ? std::string() : t.Name;
    rep.targetMAC = t.MAC();
    rep.addressType = addressTypeName(t.AddressType);
  }
  rep.attempts = u.road.attempts;
  rep.stages = u.track.stages();
  rep.writeRate = u.track.rate();
  rep.flashTouched = u.road.flashTouched;
  rep.alarm = u.road.alarm;
  rep.interrupted = u.signals.interrupted;
  rep.rebootConfirmed = u.road.rebootConfirmed;
  rep.linkLosses = u.road.linkLosses;
  rep.resumes = u.road.resumes;
  rep.cleanupHung = u.cleanupHung;
  rep.end = isoLocalTime(u.endedAt);
  rep.endedAt = u.endedAt;
  setOutcome(rep);
}

void applyVerdict(unitRun& u, const cliArgs&, cliPlatform& p, consoleView& v, const firmwareImage& image) {
  runReport& rep = u.report;
  if (rep.targetMAC.empty()) return;
  const uint64_t address = u.road.target->Address;
  const platformVerdict pv = p.verdict(address, image.bytes, rep.exitStatus == exitUpdated);
  for (const std::string& line : pv.lines) v.say(line, u.unit);
  if (!pv.moduleAgrees && rep.exitStatus == exitUpdated) {
    rep.exitStatus = u.road.flashTouched ? exitTouched : exitUntouched;
    rep.error = "the module's verdict contradicts the update";
    setOutcome(rep);
  }
}

void warnAbout(const unitRun& u, consoleView& v) {
  const runReport& rep = u.report;
  const std::string who = u.road.target ? u.road.target->MAC() + ": " : std::string();
  if (rep.exitStatus == exitUpdated && rep.rebootConfirmed == false)
    v.warn(who + "REBOOT was not confirmed by the module dropping the link: check that the scanner restarted");
  if (rep.cleanupHung)
    v.warn(who + "a release call of the link's teardown had not returned: Windows may still hold the link");
}

std::string outcomeLine(const unitRun& u) {
  const runReport& rep = u.report;
  const std::string name = rep.targetName.empty() ? std::string("unknown") : rep.targetName;
  if (rep.exitStatus == exitUpdated) {
    const std::string rate = rep.writeRate ? ", write " + rateText(*rep.writeRate) : "";
    return fmt("updated: %s %s, %d bytes in %s%s; hold the trigger for 7 s to start the scanner", name, rep.targetMAC,
               rep.file.size, clockText(u.endedAt - rep.origin), rate);
  }
  if (rep.exitStatus == exitTouched)
    return "FAILED after erasing began: " + rep.error + "; the module needs a new update";
  return "not updated: " + rep.error + " (flash untouched)";
}

}  // namespace tavo
