/*
 * Reports a run's events in two forms, either of which may be off: JSON objects, one to a line, on
 * a stream, and stamped plain text appended to a log file. An event method takes the mutex,
 * gathers its members in order and passes them after a head to the writer, which closes the
 * object. Helpers whose names end in Locked expect the mutex held and would deadlock if they took
 * it again. Opening the log takes no lock, so it belongs before events from other threads; the
 * start event sets the time origin and the station flag that later events rely on.
 */
#include "json_lines.h"

#include <cerrno>
#include <filesystem>

#include "app/wall.h"
#include "base/format.h"
#include "base/overloaded.h"
#include "base/reason.h"
#include "cli.h"
#include "tavo_version.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

// One JSON object's members after its head, in the order added.
struct members {
  // Either empty or starting with a comma, because each member is added as ,"key":value. It can
  // therefore follow a head directly, and two such strings can simply be joined.
  std::string o;
  // The value is escaped by jsonText, the key is not: keys have to be plain literals.
  members& text(std::string_view k, std::string_view v) {
    o += ",\"" + std::string(k) + "\":" + jsonText(v);
    return *this;
  }
  // An empty string and a missing value look the same to the reader: both are null, and the key is
  // still there.
  members& textOrNull(std::string_view k, std::string_view v) { return v.empty() ? null(k) : text(k, v); }
  members& integer(std::string_view k, int64_t v) {
    o += ",\"" + std::string(k) + "\":" + fmt("%d", v);
    return *this;
  }
  members& real(std::string_view k, double v) {
    o += ",\"" + std::string(k) + "\":" + fmt("%.3f", v);
    return *this;
  }
  members& realOrNull(std::string_view k, std::optional<double> v) { return v ? real(k, *v) : null(k); }
  members& flag(std::string_view k, bool v) {
    o += ",\"" + std::string(k) + "\":" + (v ? "true" : "false");
    return *this;
  }
  members& flagOrNull(std::string_view k, std::optional<bool> v) { return v ? flag(k, *v) : null(k); }
  members& null(std::string_view k) {
    o += ",\"" + std::string(k) + "\":null";
    return *this;
  }
  // The text goes in as it is, so it must already be one complete JSON value.
  members& raw(std::string_view k, const std::string& json) {
    o += ",\"" + std::string(k) + "\":" + json;
    return *this;
  }
};

// Members as an object of their own.
std::string object(const members& m) {
  // Appended, not concatenated: g++ 12 at -O3 takes "{" + string for an overlapping copy.
  std::string o(1, '{');
  // Starts at index 1 to leave out the leading comma: ,"a":1 becomes {"a":1}. Without the check,
  // an empty string would make append throw, as position 1 lies past its end.
  if (!m.o.empty()) o.append(m.o, 1);
  o.push_back('}');
  return o;
}

// A row's name where a search measured it; a unit given by its address has none.
std::string nameOf(const device& d) { return d.RSSI == rssiUnknown ? std::string() : d.Name; }

// equivalent() sees through links and different spellings but needs existing files. For a file not
// yet created the resolved paths are compared instead; if either cannot be resolved, the two count
// as different.
bool sameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  std::error_code ea, eb;
  const fs::path ca = fs::weakly_canonical(a, ea), cb = fs::weakly_canonical(b, eb);
  return !ea && !eb && ca == cb;
}

}  // namespace

// Any outcome other than the three named here counts as not updated, so a new outcome string lands
// there unless it gets a branch.
void runEnding::count(const runReport& r) {
  if (r.outcome == "updated") ++updated;
  else if (r.outcome == "skipped") ++skipped;
  else if (r.outcome == "failed-after-erase") ++failedAfterErase;
  else ++notUpdated;
}

// The switch has no default, so a compiler that checks enum switches can point out a kind without
// a token. The empty string is for values outside the enum.
std::string_view questionToken(questionKind k) {
  switch (k) {
    case questionKind::otherMAC: return "other-mac";
    case questionKind::startUpdate: return "start";
    case questionKind::otherMACs: return "other-macs";
    case questionKind::startList: return "start-list";
    case questionKind::startCount: return "start-count";
    case questionKind::backToSX00: return "back-to-sx00";
  }
  return "";
}

// Finer than the stage name: progress lines carry both, as "step" and "stage". Readers of the JSON
// match these words, so changing one changes the format.
std::string_view stepToken(updateStage s) {
  switch (s) {
    case updateStage::prepare: return "prepare";
    case updateStage::connect: return "connect";
    case updateStage::connectUncached: return "connect-uncached";
    case updateStage::linkLost: return "link-lost";
    case updateStage::reconnect: return "reconnect";
    case updateStage::erase: return "erase";
    case updateStage::write: return "write";
    case updateStage::reboot: return "reboot";
    case updateStage::rebootSent: return "reboot-sent";
  }
  return "";
}

// All checks on the path come before the open, because opening creates a missing file. Empty
// entries in others stand for files the run does not have and are passed over.
Status runFeed::openLog(const std::string& path, const std::vector<std::string>& others) {
  const fs::path p(std::u8string(path.begin(), path.end()));
  for (const std::string& other : others)
    if (!other.empty() && sameFile(p, fs::path(std::u8string(other.begin(), other.end()))))
      return failf(errc::invalidInput, "--log %s names %s, which the run reads or writes itself", path, other);
  std::error_code ec;
  // own describes the path itself and st what it leads to, so a link can be told from its target.
  const fs::file_status own = fs::symlink_status(p, ec);
  const fs::file_status st = fs::status(p, ec);
  // Pipes and character devices are accepted even through a link, since /dev/stdout is commonly
  // one. Other links are refused.
  const bool reader = fs::is_fifo(st) || fs::is_character_file(st);
  if (fs::is_directory(st)) return failf(errc::invalidInput, "--log %s is a folder", path);
  if (fs::is_symlink(own) && !reader)
    return failf(errc::invalidInput, "--log %s is a symbolic link: name the file itself", path);
  // A path that does not exist passes this test and is created by the open below.
  if (fs::exists(st) && !fs::is_regular_file(st) && !reader)
    return failf(errc::invalidInput, "--log %s is no regular file", path);
  // Cleared so that an old error is not reported as the cause. The stream need not set errno,
  // hence the plain "open failed" when it is still 0.
  errno = 0;
  // Append mode keeps what earlier runs wrote to the same file.
  log_.open(p, std::ios::binary | std::ios::app);
  if (!log_) {
    const std::error_code why(errno, std::generic_category());
    return failf(errc::io, "--log %s cannot be written: %s", path,
                 errno ? reasonText(why) : std::string("open failed"));
  }
  logging_ = true;
  logPath_ = path;
  return ok();
}

// Leaves the object open: members follow, and writeLocked adds the closing brace. The elapsed time
// counts from origin_ and is held at 0 should the clock read earlier than that.
std::string runFeed::head(std::string_view type) {
  const TimePoint now = clock().now();
  return "{\"type\":\"" + std::string(type) + "\",\"time\":\"" + isoLocalTimeMillis(now) +
         "\",\"elapsed\":" + fmt("%.3f", std::max(0.0, seconds(now - origin_)));
}

// Flushed line by line, so a program reading the stream sees an event when it happens and not when
// a buffer fills.
void runFeed::writeLocked(const std::string& line) {
  if (!json_) return;
  *json_ << line << "}\n" << std::flush;
}

void runFeed::logLocked(const std::string& who, const std::string& text) {
  if (!logging_) return;
  const std::string stamp = isoLocalTime(clock().now());
  // Each line of the text gets its own stamp and name. "a\nb" gives two lines; "a\n" gives "a" and
  // an empty one, and an empty text still gives one, because at may equal the size.
  for (size_t at = 0; at <= text.size();) {
    const size_t nl = std::min(text.find('\n', at), text.size());
    log_ << stamp << " [" << who << "] " << text.substr(at, nl - at) << "\n";
    at = nl + 1;
  }
  log_.flush();
  // The first failed write switches the log off and keeps its reason for logFailure(). Nothing is
  // thrown, and the JSON lines go on.
  if (!log_ && logFailure_.empty()) {
    logFailure_ = "the log " + logPath_ + " could not be written";
    logging_ = false;
  }
}

// A named unit wins. Without one, a station's lines and any warning belong to "run", as no single
// unit can be meant.
std::string runFeed::whoLocked(shownKind k, const std::string& unit) const {
  if (!unit.empty()) return unit;
  // A run of one unit: its lines are its own once its target is known, the search's before.
  if (!station_ && (k == shownKind::log || k == shownKind::say || k == shownKind::question))
    return current_.empty() ? std::string(k == shownKind::log ? "search" : "run") : current_;
  return "run";
}

void runFeed::runStart(const cliArgs& a, const std::string& runID, const std::string& host) {
  std::lock_guard lk(mu_);
  // Set before the first head is built, so this line's elapsed time is close to 0 and later ones
  // count from here.
  origin_ = clock().now();
  station_ = a.station();
  logLocked("run", fmt("tavo-ota %s %s %s: run %s on %s", TAVO_VERSION, a.verb, a.file, runID,
                       host.empty() ? std::string("(no host name)") : host));
  members m;
  m.text("command", a.verb)
      .text("version", TAVO_VERSION)
      .text("run", runID)
      .textOrNull("host", host)
      .textOrNull("tag", a.tag)
      .flag("station", a.station())
      .flag("dryRun", a.dryRun)
      .integer("retry", a.retry)
      .flag("skipUpdated", a.skipUpdated);
  // A parallel of 0 or less means that none was given, and the default is reported in its place.
  if (a.station()) m.integer("parallel", a.parallel > 0 ? a.parallel : defaultParallel);
  else m.null("parallel");
  writeLocked(head("run-start") + m.o);
}

void runFeed::image(const imageFacts& f) {
  std::lock_guard lk(mu_);
  members m;
  m.text("path", f.path)
      .text("absolutePath", f.absolutePath)
      .integer("size", int64_t(f.size))
      .text("sha256", f.sha256)
      .text("rebootChecksum", fmt("0x%08X", f.rebootChecksum));
  writeLocked(head("image") + m.o);
}

// Every text goes to the log, but only warnings and log lines become JSON here. Questions have
// their own event, which carries a token beside the text.
void runFeed::shown(shownKind k, const std::string& unit, const std::string& text) {
  std::lock_guard lk(mu_);
  const std::string who = whoLocked(k, unit);
  logLocked(who, k == shownKind::warning ? "tavo-ota: " + text : text);
  if (k == shownKind::warning) {
    writeLocked(head("warning") + members{}.text("text", text).o);
  } else if (k == shownKind::log) {
    members m;
    // "search" and "run" are the names whoLocked gives when no unit is known; anything else is the
    // unit's address.
    if (who == "search") m.text("source", "search");
    else if (who == "run") m.text("source", "run");
    else m.text("source", "unit").text("unit", who);
    writeLocked(head("log") + m.text("line", text).o);
  }
}

void runFeed::searching() {
  std::lock_guard lk(mu_);
  writeLocked(head("stage") + members{}.text("stage", "search").o);
}

void runFeed::unitPlan(const device& d, std::string_view plan, std::string_view reason, const std::string& evidence) {
  std::lock_guard lk(mu_);
  members m;
  m.text("unit", d.MAC()).textOrNull("name", nameOf(d));
  // rssiUnknown marks a unit given by its address, not a measurement, so it is written as null and
  // not as a number.
  if (d.RSSI == rssiUnknown) m.null("rssi");
  else m.integer("rssi", d.RSSI);
  m.text("addressType", addressTypeName(d.AddressType))
      .text("plan", plan)
      .textOrNull("reason", reason)
      .textOrNull("evidence", evidence);
  writeLocked(head("unit-plan") + m.o);
}

// Writes JSON only, while answer() also writes to the log.
void runFeed::question(const std::string& unit, const tavo::question& q, std::string_view by) {
  std::lock_guard lk(mu_);
  members m;
  if (!unit.empty()) m.text("unit", unit);
  m.text("question", questionToken(q.kind)).text("text", questionText(q)).text("by", by);
  writeLocked(head("question") + m.o);
}

void runFeed::answer(const std::string& unit, const tavo::question& q, bool yes, std::string_view by) {
  std::lock_guard lk(mu_);
  logLocked(whoLocked(shownKind::question, unit), fmt("%s: %s (%s)", questionToken(q.kind), yes ? "yes" : "no", by));
  members m;
  if (!unit.empty()) m.text("unit", unit);
  m.text("question", questionToken(q.kind)).flag("yes", yes).text("by", by);
  writeLocked(head("answer") + m.o);
}

void runFeed::unitStart(const device& target, int tryNo, int position) {
  std::lock_guard lk(mu_);
  const std::string mac = target.MAC();
  // In a run of one unit, log lines without a unit are put under this address from now on.
  if (!station_) current_ = mac;
  // Replaces what an earlier try left, so the new try's first progress is written even if it
  // equals the last one told.
  units_[mac] = unitState{};
  members m;
  m.text("unit", mac).textOrNull("name", nameOf(target)).integer("try", tryNo).integer("position", position);
  writeLocked(head("unit-start") + m.o);
}

void runFeed::progress(const std::string& unit, const otaProgress& p, const progressTracker& t) {
  std::lock_guard lk(mu_);
  // Nothing here goes to the log, so without a JSON stream the work ends at once.
  if (!json_) return;
  unitState& u = units_[unit];
  const std::string stage(stageName(p.stage));
  // The stage line comes before the first progress line of that stage. Several steps may share a
  // stage, so a change of step need not write one.
  if (u.stage != stage) {
    u.stage = stage;
    writeLocked(head("stage") + members{}.text("unit", unit).text("stage", stage).o);
  }
  // A line for each change of step, percent, attempt or the seconds left of a wait: at most a
  // hundred for the writes, however many frames they take.
  if (u.told && u.last.stage == p.stage && u.last.percent == p.percent && u.last.attempt == p.attempt &&
      u.last.secondsLeft == p.secondsLeft)
    return;
  u.told = true;
  u.last = p;
  members m;
  m.text("unit", unit)
      .text("stage", stage)
      .text("step", stepToken(p.stage))
      .integer("percent", p.percent)
      .integer("bytes", int64_t(p.written))
      .integer("total", int64_t(p.total));
  // Rate and time left mean something only while bytes are being written, so other steps give null
  // even if the tracker still holds values.
  const bool writing = p.stage == updateStage::write && p.total > 0;
  m.realOrNull("rate", writing ? t.rate() : std::nullopt);
  const std::optional<Duration> left = writing ? t.left() : std::nullopt;
  m.realOrNull("etaSeconds", left ? std::optional<double>(seconds(*left)) : std::nullopt);
  // Members that do not apply to a step are null and not left out, which gives every progress line
  // the same keys.
  if (p.stage == updateStage::connect || p.stage == updateStage::reconnect) m.integer("attempt", p.attempt);
  else m.null("attempt");
  if (p.stage == updateStage::linkLost) m.integer("secondsLeft", p.secondsLeft);
  else m.null("secondsLeft");
  writeLocked(head("progress") + m.o);
}

void runFeed::fact(const std::string& unit, const updateFact& f) {
  std::lock_guard lk(mu_);
  if (!json_) return;
  // Puts the unit first and the fact's own members after it. The mutex is already held, so the
  // visitor's branches must not call the public methods.
  const auto line = [&](std::string_view type, members m) {
    writeLocked(head(type) + members{}.text("unit", unit).o + m.o);
  };
  std::visit(
      overloaded{
          [&](const linkMTU& m) {
            line("link",
                 members{}.integer("mtu", m.mtu).integer("writeLimit", m.writeLimit).integer("payload", m.payload));
          },
          [&](const linkParameters& p) {
            members m;
            m.real("intervalMs", p.intervalMs).integer("latency", p.latency).integer("timeoutMs", p.timeoutMs);
            // Either both PHYs or the error that kept them from being read is filled; the other
            // side is null.
            if (p.phyError.empty()) m.text("phyTx", p.phyTx).text("phyRx", p.phyRx).null("phyError");
            else m.null("phyTx").null("phyRx").text("phyError", p.phyError);
            line("connection", m.flag("changed", p.changed));
          },
          [&](const linkName& n) { line("device-name", members{}.text("name", n.name)); },
          [&](const fact::attempt& a) {
            line("attempt",
                 members{}.integer("attempt", a.n).flag("uncached", a.uncached).flag("resumption", a.resumption));
          },
          [&](const fact::attemptFailed& a) {
            line("attempt-failed", members{}.text("errc", errcName(a.error.code)).text("error", a.error.text));
          },
          [&](const fact::linkReady& r) { line("link-ready", members{}.flag("resumption", r.resumption)); },
          [&](const fact::linkLost& l) {
            line("link-lost", members{}
                                  .integer("flashAddress", l.flashAddress)
                                  .integer("bytes", int64_t(l.written))
                                  .integer("total", int64_t(l.total))
                                  .integer("resume", l.resume)
                                  .integer("of", l.of));
          },
          [&](const fact::resumesExhausted& r) { line("resumes-exhausted", members{}.integer("losses", r.losses)); },
          [&](const fact::resumed& r) {
            line("resumed", members{}.integer("resume", r.resume).integer("from", int64_t(r.from)));
          },
          [&](const fact::rebootWatched& r) {
            line("reboot", members{}.flag("confirmed", r.confirmed).real("afterSeconds", seconds(r.after)));
          },
          // A line's text is the log's; the image's digest is the run's image line; the
          // progress comes with its tracker.
          [](const auto&) {},
      },
      f);
}

void runFeed::unitEnd(const runReport& r, bool triedAgain, const std::string& report) {
  std::lock_guard lk(mu_);
  // A report without a target address, as when no unit was reached, is logged under "run".
  logLocked(r.targetMAC.empty() ? std::string("run") : r.targetMAC,
            fmt("%s (exit status %d)%s%s", r.outcome, r.exitStatus, r.error.empty() ? "" : ": ", r.error));
  // The keys are the same for every outcome. rebootConfirmed has three states: true, false, and
  // null when the report holds no value for it.
  members m;
  m.textOrNull("unit", r.targetMAC)
      .textOrNull("name", r.targetName)
      .integer("try", r.tryNo)
      .text("outcome", r.outcome)
      .integer("exitStatus", r.exitStatus)
      .real("seconds", std::max(0.0, seconds(r.endedAt - r.origin)))
      .integer("bytes", int64_t(r.bytesWritten))
      .integer("total", int64_t(r.file.size))
      .realOrNull("writeBytesPerSecond", r.writeRate)
      .integer("attempts", r.attempts)
      .integer("linkLosses", r.linkLosses)
      .integer("resumes", r.resumes)
      .flag("flashTouched", r.flashTouched)
      .flagOrNull("rebootConfirmed", r.rebootConfirmed)
      .flag("watchdogAlarm", r.alarm)
      .flag("interrupted", r.interrupted)
      .flag("cleanupHung", r.cleanupHung)
      .textOrNull("error", r.error);
  if (r.code) m.text("errc", errcName(*r.code));
  else m.null("errc");
  m.textOrNull("evidence", r.evidence).flag("triedAgain", triedAgain).textOrNull("report", report);
  writeLocked(head("unit-end") + m.o);
}

// JSON only. The ota flag is passed on as the device carries it; no device is filtered out here.
void runFeed::scanDevice(const device& d) {
  std::lock_guard lk(mu_);
  members m;
  m.text("mac", d.MAC()).text("name", d.Name);
  if (d.RSSI == rssiUnknown) m.null("rssi");
  else m.integer("rssi", d.RSSI);
  m.text("addressType", addressTypeName(d.AddressType)).flag("ota", d.OTA);
  writeLocked(head("scan-device") + m.o);
}

void runFeed::runEnd(const runEnding& e) {
  std::lock_guard lk(mu_);
  logLocked("run", fmt("run ended: exit status %d%s%s", e.exitStatus, e.error.empty() ? "" : ": ", e.error));
  members m;
  // The counts go in as a nested object, so three updated units read "units":{"updated":3, and so
  // on. Its members pass through object(), which drops the leading comma that the outer line
  // needs.
  m.integer("exitStatus", e.exitStatus)
      .real("seconds", std::max(0.0, seconds(clock().now() - origin_)))
      .raw("units", object(members{}
                               .integer("updated", e.updated)
                               .integer("notUpdated", e.notUpdated)
                               .integer("failedAfterErase", e.failedAfterErase)
                               .integer("skipped", e.skipped)))
      .flagOrNull("countReached", e.countReached)
      .flag("interrupted", e.interrupted)
      .textOrNull("reportFolder", e.folder);
  if (e.wouldUpdate) m.integer("wouldUpdate", *e.wouldUpdate);
  else m.null("wouldUpdate");
  m.textOrNull("error", e.error);
  writeLocked(head("run-end") + m.o);
}

// Returned as a copy made under the mutex, since another thread may be setting it. Empty means no
// write has failed; a log that could not be opened is reported by openLog instead.
std::string runFeed::logFailure() {
  std::lock_guard lk(mu_);
  return logFailure_;
}

}  // namespace tavo
