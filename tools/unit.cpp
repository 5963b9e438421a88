#include "unit.h"

#include <charconv>
#include <cstdio>
#include <filesystem>

#include "app/launch.h"
#include "app/session.h"
#include "app/wall.h"
#include "base/format.h"
#include "base/sha.h"
#include "base/text.h"
#include "ota/firmware.h"
#include "ota/update.h"

namespace tavo {
namespace {

const char* addressTypeText(int32_t t) {
  return t == addressPublic ? "public" : t == addressRandom ? "random" : "unspecified";
}

// One line of the event log without its CR LF.
std::string lineOf(std::string_view stored) {
  while (!stored.empty() && (stored.back() == '\n' || stored.back() == '\r')) stored.remove_suffix(1);
  return std::string(stored);
}

bool isQuestion(const shownBox& b) {
  const uint32_t k = b.flags & 0xF;
  return k == mb::yesNo || k == mb::yesNoCancel;
}

// "WinRT: ConnectionParameters interval=30.00 ms, latency=0, timeout=4000 ms; PHY TX/RX 1M / 1M", at
// the open and on every ConnectionParametersChanged
void connectionLine(std::string_view text, runReport& r) {
  for (std::string_view head :
       {"WinRT: ConnectionParameters interval=", "WinRT: ConnectionParametersChanged interval="}) {
    if (!text.starts_with(head)) continue;
    runReport::connectionParameters c;
    char tx[16] = {}, rx[16] = {};
    const std::string rest(text.substr(head.size()));
    if (std::sscanf(rest.c_str(), "%lf ms, latency=%d, timeout=%d ms; PHY TX/RX %15s / %15s", &c.intervalMs, &c.latency,
                    &c.timeoutMs, tx, rx) != 5)
      return;
    c.phy = std::string(tx) + " / " + rx;
    r.connection = c;
  }
}

// What the link logged of itself: "ATT MTU: 247; GATT write limit: 244; payload: 235", its
// connection parameters, and the name Windows knows the device by.
void linkLine(std::string_view text, runReport& r, std::string& linkName) {
  connectionLine(text, r);
  constexpr std::string_view nameHead = "WinRT: BluetoothLEDevice.Name=";
  if (text.starts_with(nameHead)) linkName = std::string(text.substr(nameHead.size()));
  if (!text.starts_with("ATT MTU: ")) return;
  int mtu = 0, payload = 0;
  const char* end = text.data() + text.size();
  if (std::from_chars(text.data() + 9, end, mtu).ec != std::errc()) return;
  const size_t p = text.find("payload: ");
  if (p == std::string_view::npos || std::from_chars(text.data() + p + 9, end, payload).ec != std::errc()) return;
  r.mtu = mtu;
  r.payload = payload;
}

// How the operator answers a box. Boxes that only tell are not printed: the log and the outcome
// line say it, without the window's buttons. --yes answers the start question, --force-mac the
// one about a MAC that differs from step 1; any other question, and these without their option,
// is asked on the terminal.
int answerBox(const cliArgs& a, const unitPlan& plan, consoleView& v, const shownBox& b) {
  if (!isQuestion(b)) return button::ok;
  const auto given = [&](const char* option) {
    v.say(b.text + " [y/N] yes (" + option + ")");
    return button::yes;
  };
  if (b.text.starts_with(startQuestionHead) && plan.startConfirmed)
    return given(a.yes ? "--yes" : "the station's list");
  if (b.text.starts_with(macQuestionHead) && (a.forceMAC || plan.macConfirmed))
    return given(a.forceMAC ? "--force-mac" : "the station's list");
  return v.ask(b.text) ? button::yes : button::no;
}

// The exit status and the error text of a road, as the program itself saw it.
void judge(unitRun& u, const cliArgs& a) {
  const updateReport& r = u.road;
  runReport& rep = u.report;
  rep.exitStatus = exitUntouched;
  if (r.done && !r.err) {
    rep.exitStatus = exitUpdated;
  } else if (r.done) {
    rep.error = r.err->text;
    rep.exitStatus = r.touched ? exitTouched : exitUntouched;
  } else if (r.alarm) {
    rep.error = fmt("Windows BLE не завершил операцию (этап: %s)", r.alarmStage);
  } else if (u.signals.interrupted) {
    rep.error = "interrupted before erasing began";
  } else if (r.refused) {
    rep.error = r.refused->text;
  }
  if (rep.exitStatus == exitUpdated && a.strict && r.rebootConfirmed == false) {
    rep.exitStatus = exitTouched;
    rep.error = "REBOOT was not confirmed: the module kept the link after the command (--strict)";
  }
}

void setOutcome(runReport& rep) {
  rep.outcome = rep.exitStatus == exitUpdated   ? "updated"
                : rep.exitStatus == exitTouched ? "failed-after-erase"
                                                : "not-updated";
}

}  // namespace

imageFacts describeImage(const std::string& path, std::span<const uint8_t> image) {
  imageFacts f;
  f.path = path;
  std::error_code ec;
  const std::filesystem::path abs =
      std::filesystem::absolute(std::filesystem::path(std::u8string(path.begin(), path.end())), ec);
  const std::u8string u8 = abs.u8string();
  f.absolutePath = ec ? path : std::string(u8.begin(), u8.end());
  f.size = image.size();
  f.sha256 = hexLower(sha256(image));
  f.rebootChecksum = imageChecksum(image);
  return f;
}

void runUnit(appDriver& d, unitRun& u, const cliArgs& a, const unitPlan& plan, consoleView& v, cliPlatform& p,
             interruptHub& hub, const imageFacts& image) {
  runReport& rep = u.report;
  rep.file = image;
  rep.host = p.hostName();
  rep.tag = a.tag;
  rep.origin = clock().now();
  rep.start = isoLocalTime(rep.origin);

  progressTracker& track = u.track;
  d.onLog = [&u, &v, unit = plan.unit](std::string_view stored) {
    std::string line = lineOf(stored);
    u.report.log.push_back(line);
    v.log(unit, line);
  };
  d.onRecord = [&u, &v, unit = plan.unit](const uiRecord& r) {
    if (const auto* pr = std::get_if<ev::progress>(&r.event)) {
      u.track.record(pr->text, pr->percent, r.at);
      v.progress(unit, u.track.line(), fmt("%d ", u.track.percent()) + stageOf(u.track.stage()));
    } else if (const auto* l = std::get_if<ev::log>(&r.event)) {
      linkLine(l->text, u.report, u.linkName);
    } else if (const auto* found = std::get_if<ev::scanDone>(&r.event)) {
      u.searchError = found->err;
    }
  };
  d.prepared(plan.stepOne, plan.version);
  d.ui.check(ctl::verbose, a.verbose);
  d.session.app.resumeLostLink = a.resume;

  updateScript s;
  s.firmware = a.file;
  if (plan.target) {
    s.search = false;
    s.target = *plan.target;
  }
  s.answer = [&](const shownBox& b) { return answerBox(a, plan, v, b); };
  s.choose = [&](const std::vector<device>& rows) { return plan.choose(d.session, rows, u.searchError); };
  s.keepWaiting = [&] { return hub.poll(u.signals, d.session); };
  const TimePoint searchFrom = clock().now();
  u.road = runUpdate(d, s);
  hub.poll(u.signals, d.session);  // a signal that came while a question waited for its answer
  if (s.search && u.road.searchedAt != TimePoint{}) track.searched(searchFrom, u.road.searchedAt);
  track.finished(u.road.done ? u.road.doneAt : clock().now());
  u.endedAt = u.road.done ? u.road.doneAt : clock().now();
  if (u.road.target) u.cleanupHung = d.session.teardowns->unfinished(u.road.target->Address) > 0;
  if ((!u.road.done && (u.road.alarm || u.road.gaveUp)) || u.cleanupHung) {
    // A platform call that hangs will not end by itself: end it and let the worker finish, or,
    // where nothing can end it, leave it behind as the window may be closed after the alarm.
    if (plan.releaseHangs && p.release()) d.runUntil([&d] { return d.session.workers->running() == 0; }, 10min);
    else d.abandonWorkers();
  }
  hub.finished(u.signals);

  judge(u, a);
  if (u.road.target) {
    const device& t = *u.road.target;
    rep.targetName = !u.linkName.empty() ? u.linkName : t.RSSI == rssiUnknown ? std::string() : t.Name;
    rep.targetMAC = t.MAC();
    rep.addressType = addressTypeText(t.AddressType);
  }
  rep.attempts = u.road.attempts;
  rep.stages = track.stages();
  rep.writeRate = track.rate();
  rep.flashTouched = u.road.touched;
  rep.alarm = u.road.alarm;
  rep.interrupted = u.signals.interrupted;
  rep.rebootConfirmed = u.road.rebootConfirmed;
  rep.resumes = u.road.resumes;
  rep.cleanupHung = u.cleanupHung;
  rep.end = isoLocalTime(u.endedAt);
  setOutcome(rep);
}

void applyVerdict(unitRun& u, const cliArgs& a, cliPlatform& p, consoleView& v) {
  runReport& rep = u.report;
  if (rep.targetMAC.empty()) return;
  // The module's verdict against the file as it is now (the worker refused it if it changed).
  Result<std::vector<uint8_t>> sent = readFirmware(a.file, rep.file.size);
  if (!sent) sent = std::vector<uint8_t>();
  const uint64_t address = u.road.target->Address;
  const platformVerdict pv = p.verdict(address, *sent, rep.exitStatus == exitUpdated);
  for (const std::string& line : pv.lines) v.say(line);
  if (!pv.moduleAgrees && rep.exitStatus == exitUpdated) {
    rep.exitStatus = u.road.touched ? exitTouched : exitUntouched;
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
