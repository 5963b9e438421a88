#include "update.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <istream>
#include <ostream>

#include "app/session.h"
#include "app/wall.h"
#include "base/format.h"
#include "base/sha.h"
#include "base/text.h"
#include "ble/scan.h"
#include "ota/firmware.h"
#include "ota/update.h"
#include "progress.h"
#include "report.h"
#include "headless/driver.h"
#include "winrt/runtime.h"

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

// What the operator sees: the event log line by line, the progress as one line redrawn in place
// on a terminal (plain lines otherwise), the questions, and nothing but the outcome with --quiet.
class view {
 public:
  view(cliIO io, bool quiet) : io_(io), quiet_(quiet) {}

  void log(const std::string& line) {
    if (quiet_) return;
    clear();
    io_.out << line << "\n";
    redraw();
  }
  void progress(const progressTracker& p) {
    if (quiet_) return;
    const std::string now = p.line();
    if (io_.terminal) {
      shown_ = now;
      redraw(true);
      return;
    }
    // Plain output: one line per change of percentage or stage.
    const std::string key = fmt("%d ", p.percent()) + stageOf(p.stage());
    if (key == lastKey_) return;
    lastKey_ = key;
    io_.out << now << "\n";
  }
  // Text the operator must read whatever --quiet says (questions, the outcome).
  void say(const std::string& text) {
    clear();
    io_.out << text << "\n";
    redraw();
  }
  void ask(const std::string& text) {
    clear();
    io_.out << text << " [y/N] " << std::flush;
    drawn_ = false;
  }
  void end() {
    if (drawn_) io_.out << "\n";
    drawn_ = false;
    shown_.clear();
    io_.out.flush();
  }

 private:
  void clear() {
    if (!io_.terminal || !drawn_) return;
    io_.out << "\r" << std::string(width_, ' ') << "\r";
    drawn_ = false;
  }
  void redraw(bool again = false) {
    if (!io_.terminal || shown_.empty() || (drawn_ && !again)) return;
    io_.out << "\r" << shown_;
    const size_t w = utf8Length(shown_);
    if (w < width_) io_.out << std::string(width_ - w, ' ') << "\r" << shown_;
    width_ = std::max(width_, w);
    io_.out << std::flush;
    drawn_ = true;
  }
  static size_t utf8Length(const std::string& s) {
    return size_t(std::count_if(s.begin(), s.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
  }

  cliIO io_;
  bool quiet_;
  std::string shown_, lastKey_;
  size_t width_ = 0;
  bool drawn_ = false;
};

// The answer to a question on the terminal: Yes only for y or yes.
int askTerminal(cliIO io, view& v, const shownBox& b) {
  v.ask(b.text);
  std::string answer;
  if (!std::getline(io.in, answer)) {
    v.say("");
    return button::no;
  }
  for (char& c : answer) c = char(std::tolower(static_cast<unsigned char>(c)));
  answer = std::string(trimSpace(answer));
  return answer == "y" || answer == "yes" ? button::yes : button::no;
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

// "ATT MTU: 247; GATT write limit: 244; payload: 235"
void linkLine(std::string_view text, runReport& r) {
  connectionLine(text, r);
  if (!text.starts_with("ATT MTU: ")) return;
  int mtu = 0, payload = 0;
  const char* end = text.data() + text.size();
  if (std::from_chars(text.data() + 9, end, mtu).ec != std::errc()) return;
  const size_t p = text.find("payload: ");
  if (p == std::string_view::npos || std::from_chars(text.data() + p + 9, end, payload).ec != std::errc()) return;
  r.mtu = mtu;
  r.payload = payload;
}

// The row the command line picks after the search: by name; else the search's own preselection
// of the scanner from step 1; else the only device that offers the OTA service.
Result<int> pickRow(const cliArgs& a, otaSession& s, const std::vector<device>& rows) {
  std::vector<int> ota;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].Remembered) continue;
    if (!a.name.empty() && rows[i].Name == a.name) return int(i);
    if (rows[i].OTA) ota.push_back(int(i));
  }
  if (!a.name.empty()) return fail("no device named " + a.name + " was found");
  if (s.app.bleListPicked) return s.ui().comboSelection(ctl::bleList);
  if (ota.size() == 1) return ota.front();
  return fail(ota.empty() ? "no device with the OTA service was found"
                          : "several devices offer the OTA service: choose one with --address or --name");
}

// The file's part of the report: what an update of it sends and logs.
void describeImage(runReport& rep, const std::string& path, std::span<const uint8_t> image) {
  rep.file = path;
  rep.size = image.size();
  rep.sha256 = hexLower(sha256(image));
  rep.rebootChecksum = imageChecksum(image);
}

// How the operator answers a box: a question on the terminal (or Yes with --yes), anything else
// shown as it is.
int answerBox(const cliArgs& a, cliIO io, view& v, const shownBox& b) {
  if (!isQuestion(b)) {
    v.say(b.text);
    return button::ok;
  }
  if (!a.yes) return askTerminal(io, v, b);
  if (!a.quiet) v.say(b.text + " [y/N] yes (--yes)");
  return button::yes;
}

// The window's road on the headless Ui: the search (or the row given by address), the BIN, the
// questions, the update; the log and the progress shown as they come.
updateReport runRoad(const cliArgs& a, cliIO io, cliPlatform& p, view& v, progressTracker& track, runReport& rep) {
  headlessUi ui;
  appDriver d(ui);
  d.onLog = [&](std::string_view stored) {
    std::string line = lineOf(stored);
    rep.log.push_back(line);
    v.log(line);
  };
  d.onRecord = [&](const uiRecord& r) {
    if (const auto* pr = std::get_if<ev::progress>(&r.event)) {
      track.record(pr->text, pr->percent, r.at);
      v.progress(track);
    } else if (const auto* l = std::get_if<ev::log>(&r.event)) {
      linkLine(l->text, rep);
    }
  };
  d.prepared(p.stepOne(), p.version());
  ui.check(ctl::verbose, a.verbose);

  updateScript s;
  s.firmware = a.file;
  if (a.address) {
    // Found by its address: the worker's own lookup finds it, no search needed.
    s.search = false;
    s.target = device{.Address = *a.address, .AddressType = addressUnspecified};
  }
  s.answer = [&](const shownBox& b) { return answerBox(a, io, v, b); };
  s.choose = [&](const std::vector<device>& rows) { return pickRow(a, d.session, rows); };
  const TimePoint searchFrom = clock().now();
  updateReport r = runUpdate(d, s);
  if (s.search && r.searchedAt != TimePoint{}) track.searched(searchFrom, r.searchedAt);
  if (r.alarm && !r.done) {
    // The platform call that hangs will not end by itself: end it and let the worker finish, or,
    // where nothing can end it, leave it behind as the window may be closed after the alarm.
    if (p.release()) d.runUntil([&d] { return d.session.workers->running() == 0; }, 10min);
    else d.abandonWorkers();
  }
  track.finished(r.done ? r.doneAt : clock().now());
  return r;
}

struct verdictOf {
  int status = exitUntouched;
  std::string error;
};

// The exit status and the error text of a road, held against what the platform saw.
verdictOf judge(const updateReport& r, const cliArgs& a, cliPlatform& p, uint64_t size,
                std::vector<std::string>& verdictLines) {
  verdictOf o;
  if (r.refused) {
    o.error = r.refused->text;
  } else if (r.done && !r.err) {
    o.status = exitUpdated;
  } else {
    o.error = r.err ? r.err->text : fmt("Windows BLE не завершил операцию (этап: %s)", r.alarmStage);
    o.status = r.touched ? exitTouched : exitUntouched;
  }
  // The module's verdict against the file as it is now (the worker refused it if it changed).
  Result<std::vector<uint8_t>> sent = readFirmware(a.file, size);
  if (!sent) sent = std::vector<uint8_t>();
  if (!p.verdict(*sent, o.status == exitUpdated, verdictLines) && o.status == exitUpdated) {
    o.status = r.touched ? exitTouched : exitUntouched;
    o.error = "the module's verdict contradicts the update";
  }
  return o;
}

void fillReport(runReport& rep, const updateReport& r, const progressTracker& track, const verdictOf& o) {
  if (r.target) {
    rep.targetName = r.target->Name;
    rep.targetMAC = r.target->MAC();
    rep.addressType = addressTypeText(r.target->AddressType);
  }
  rep.attempts = r.attempts;
  rep.stages = track.stages();
  rep.writeRate = track.rate();
  rep.error = o.error;
  rep.flashTouched = r.touched;
  rep.alarm = r.alarm;
  rep.exitStatus = o.status;
  rep.outcome = o.status == exitUpdated ? "updated" : o.status == exitTouched ? "failed-after-erase" : "not-updated";
}

void printOutcome(view& v, const runReport& rep, bool refused) {
  if (rep.exitStatus == exitUpdated) {
    std::string rate = rep.writeRate ? ", write " + rateText(*rep.writeRate) : "";
    v.say(fmt("updated: %s %s, %d bytes in %s%s", rep.targetName, rep.targetMAC, rep.size,
              clockText(clock().now() - rep.origin), rate));
  } else if (rep.exitStatus == exitTouched) {
    v.say("FAILED after erasing began: " + rep.error + "; the module needs a new update");
  } else if (!refused) {
    v.say("not updated: " + rep.error + " (flash untouched)");
  }
}

}  // namespace

Result<std::vector<uint8_t>> loadImage(const std::string& path) {
  Result<uint64_t> size = acceptFirmwareFile(path);
  if (!size) return std::unexpected(size.error());
  return readFirmware(path, *size);
}

int updateCommand(const cliArgs& a, cliIO io, cliPlatform& p) {
  Result<std::vector<uint8_t>> image = loadImage(a.file);
  if (!image) {
    io.err << image.error().text << "\n";
    return exitUsage;
  }
  if (Status s = p.begin(a, image->size()); !s) {
    io.err << "tavo-ota: " << s.error().text << "\n" << cliUsage;
    return exitUsage;
  }
  runReport rep;
  describeImage(rep, a.file, *image);
  // The worker reads the file again, as the window's does: one copy of a 64 MiB image at a time.
  std::vector<uint8_t>().swap(*image);

  view v(io, a.quiet);
  progressTracker track;
  // The log's stamps follow the clock the run is on (the simulated one passes in a moment).
  pinWallClock(clock().now(), localTime(clock().now()));
  struct unpin {
    ~unpin() { unpinWallClock(); }
  } unpinAtEnd;
  rep.origin = clock().now();

  const updateReport r = runRoad(a, io, p, v, track, rep);
  v.end();
  if (r.refused) v.say("not updated: " + r.refused->text + " (flash untouched)");
  std::vector<std::string> verdict;
  const verdictOf o = judge(r, a, p, rep.size, verdict);
  fillReport(rep, r, track, o);
  for (const std::string& line : verdict) v.say(line);
  printOutcome(v, rep, bool(r.refused));
  int status = o.status;
  if (!a.report.empty()) {
    if (Status w = writeReport(a.report, rep); !w) {
      io.err << "tavo-ota: " << w.error().text << "\n";
      if (status == exitUpdated) status = exitUsage;
    }
  }
  return status;
}

int scanCommand(const cliArgs& a, cliIO io, cliPlatform& p) {
  if (Status s = p.begin(a, 0); !s) {
    io.err << "tavo-ota: " << s.error().text << "\n";
    return exitUsage;
  }
  scanResult found;
  Status rt = withRT([&]() -> Status {
    found = scanBLE(std::chrono::seconds(a.seconds), [&](const std::string& line) { io.err << line << "\n"; });
    return ok();
  });
  if (!rt) found.err = rt.error();
  std::vector<device> rows = mergeAdvertisements(found.devices, {});
  int ota = 0;
  for (const device& d : rows) {
    io.out << d.Label() << " | " << addressTypeText(d.AddressType) << "\n";
    ota += d.OTA;
  }
  if (found.err) io.err << "tavo-ota: " << found.err->text << "\n";
  std::vector<std::string> verdict;
  p.verdict({}, true, verdict);
  for (const std::string& line : verdict) io.err << line << "\n";
  return ota > 0 ? exitUpdated : exitUntouched;
}

}  // namespace tavo
