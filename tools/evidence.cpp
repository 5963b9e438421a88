/*
 * Builds an index of unit records by MAC address from a folder of run folders, then answers
 * whether a unit's newest records show it holding a given image. The read takes unit and try from
 * the file name first, then opens and parses the file, and lets the record in when its content
 * agrees with its folder and name. A file named like a record that fails a later check is counted,
 * and the first such path is kept with its reason. The query compares instants parsed from the
 * records' own text, not file times, so the index has to be filled before it is asked.
 */
#include "evidence.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "base/format.h"
#include "cli.h"
#include "json_read.h"
#include "report.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// Goes through char8_t because path::string() would give the platform's narrow encoding, and run
// IDs are compared with UTF-8 text from the JSON.
std::string utf8Of(const fs::path& p) {
  const std::u8string u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

// "C8-47-8C-1A-2B-3C.json" or "C8-47-8C-1A-2B-3C.try2.json": the unit and the try, or nothing.
std::optional<std::pair<uint64_t, int>> recordName(const std::string& name) {
  // 22 is the 17 characters of the MAC plus the 5 of ".json", so the substr calls below stay in
  // range.
  if (name.size() < 22 || !name.ends_with(".json")) return std::nullopt;
  const std::string mac = name.substr(0, 17);
  for (size_t i = 0; i < mac.size(); ++i) {
    const char c = mac[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    // Indexes 2, 5, 8, 11 and 14 must be dashes, the rest upper-case hex digits. Lower case is
    // refused, which leaves one spelling of a unit's file name.
    if (i % 3 == 2 ? c != '-' : !hex) return std::nullopt;
  }
  Result<uint64_t> address = parseMAC(mac);
  if (!address) return std::nullopt;
  // What stands between the MAC and ".json": empty for a first try, ".try2" for a second.
  const std::string rest = name.substr(17, name.size() - 17 - 5);
  if (rest.empty()) return std::pair(*address, 1);
  // One or two digits may follow ".try" and the first is not 0, so the number is 1 to 99 and stoi
  // can neither throw nor overflow.
  if (!rest.starts_with(".try") || rest.size() < 5 || rest.size() > 6 || rest[4] == '0' ||
      rest.find_first_not_of("0123456789", 4) != std::string::npos)
    return std::nullopt;
  const int tryNo = std::stoi(rest.substr(4));
  // A first try has the plain name, so ".try1" is refused rather than taken as a second name for
  // it.
  if (tryNo < 2) return std::nullopt;
  return std::pair(*address, tryNo);
}

// Reads exactly n digits; -1 means too short or not a digit, which the callers' range checks then
// refuse. Signs and spaces are refused too, unlike with stoi. The callers ask for at most 4
// digits, so v cannot overflow.
int digitsAt(const std::string& s, size_t at, size_t n) {
  if (at + n > s.size()) return -1;
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

}  // namespace

// Checks the fixed 19-character part by position, then walks the optional fraction and the zone,
// and must end exactly at the end of the text. For "2027-01-04T19:05:12+03:00" the offset is 180
// minutes, so the instant is 16:05:12 UTC.
std::optional<int64_t> isoInstant(const std::string& t) {
  // YYYY-MM-DDTHH:MM:SS, a fraction, then Z or +HH:MM / -HH:MM.
  if (t.size() < 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':') return std::nullopt;
  const int year = digitsAt(t, 0, 4), month = digitsAt(t, 5, 2), day = digitsAt(t, 8, 2);
  const int hour = digitsAt(t, 11, 2), minute = digitsAt(t, 14, 2), second = digitsAt(t, 17, 2);
  // Second 60 admits a leap second; the sum below carries it into the next minute.
  if (year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 60)
    return std::nullopt;
  using namespace std::chrono;
  const year_month_day ymd{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                           std::chrono::day{unsigned(day)}};
  // Refuses days the month does not have, such as 30 February.
  if (!ymd.ok()) return std::nullopt;
  size_t at = 19;
  int millis = 0;
  if (at < t.size() && t[at] == '.') {
    ++at;
    const size_t from = at;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') {
      // Digits past the third are dropped, not rounded: ".123987" gives 123. The loop below pads
      // short fractions, so ".5" becomes 5, then 500.
      if (at - from < 3) millis = millis * 10 + (t[at] - '0');
      ++at;
    }
    if (at == from) return std::nullopt;
    for (size_t k = at - from; k < 3; ++k) millis *= 10;
  }
  int offset = 0;
  if (at < t.size() && t[at] == 'Z') {
    ++at;
  } else if (at + 6 == t.size() && (t[at] == '+' || t[at] == '-') && t[at + 3] == ':') {
    const int oh = digitsAt(t, at + 1, 2), om = digitsAt(t, at + 4, 2);
    if (oh < 0 || oh > 23 || om < 0 || om > 59) return std::nullopt;
    offset = (t[at] == '-' ? -1 : 1) * (oh * 60 + om);
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != t.size()) return std::nullopt;
  const sys_seconds local = sys_days{ymd} + hours{hour} + minutes{minute} + seconds{second};
  // Local time is UTC plus the offset, so the offset is subtracted; a negative one moves the
  // instant later.
  return (local - minutes{offset}).time_since_epoch().count() * 1000 + millis;
}

// The count rises on each call, but the text is set by the first alone.
void updateEvidence::ignore(const std::string& path, const std::string& why) {
  if (ignored_++ == 0) firstIgnored_ = path + ": " + why;
}

updateEvidence updateEvidence::read(const std::string& dir) {
  updateEvidence e;
  const fs::path root(std::u8string(dir.begin(), dir.end()));
  std::error_code ec;
  // Counts names that look like records across all runs, including those refused later, so it
  // bounds the files opened.
  size_t seen = 0;
  for (fs::directory_iterator runs(root, ec), end; !ec && runs != end; runs.increment(ec)) {
    const fs::directory_entry& run = *runs;
    // The run's own error code: a run folder that cannot be listed ends its own loop, and the next
    // run is still read.
    std::error_code rec;
    // A run's folder is a folder of its own: a link may lead anywhere.
    if (run.symlink_status(rec).type() != fs::file_type::directory) continue;
    const std::string runID = utf8Of(run.path().filename());
    for (fs::directory_iterator files(run.path(), rec), fend; !rec && files != fend; files.increment(rec)) {
      const fs::directory_entry& file = *files;
      const std::string name = utf8Of(file.path().filename());
      const std::optional<std::pair<uint64_t, int>> unit = recordName(name);
      if (!unit) continue;  // the summary, its picture, anyone else's file
      const std::string path = runID + "/" + name;
      if (++seen > recordFilesMost) {
        e.ignore(path, fmt("more than %d records", recordFilesMost));
        continue;
      }
      std::error_code fec;
      // symlink_status does not follow a link, so a link to a good record is refused as well. A
      // failed look gives another type and ends here too.
      if (file.symlink_status(fec).type() != fs::file_type::regular) {
        e.ignore(path, "no regular file");
        continue;
      }
      const uintmax_t size = file.file_size(fec);
      if (fec || size > recordReadLimit) {
        e.ignore(path, fec ? std::string("cannot be read") : fmt("larger than %d MiB", recordReadLimit >> 20));
        continue;
      }
      std::ifstream f(file.path(), std::ios::binary);
      // One byte more than the reported size, so a file at the limit that has grown since shows up
      // as a count above the limit. Reading short of the buffer is the normal case and sets eof
      // and fail, which is why only bad() is tested.
      std::string text(size_t(size) + 1, '\0');
      f.read(text.data(), std::streamsize(text.size()));
      if (f.bad() || uint64_t(f.gcount()) > recordReadLimit) {
        e.ignore(path, "cannot be read");
        continue;
      }
      text.resize(size_t(f.gcount()));
      Result<jsonValue> j = parseJSON(text);
      if (!j) {
        e.ignore(path, "no JSON: " + j.error().text);
        continue;
      }
      const jsonValue* target = j->at("target");
      const jsonValue* image = j->at("file");
      unitRecord r;
      r.path = path;
      const std::optional<std::string> tool = j->textAt("tool"), ownRun = j->textAt("run"),
                                       mac = target ? target->textAt("mac") : std::nullopt, endText = j->textAt("end"),
                                       outcome = j->textAt("outcome"),
                                       sha = image ? image->textAt("sha256") : std::nullopt;
      // A record without "try" counts as try 1; one whose "try" is no integer stays empty and is
      // refused below.
      const std::optional<int64_t> tryNo = j->at("try") ? j->integerAt("try") : std::optional<int64_t>(1);
      const std::optional<int64_t> status = j->integerAt("exitStatus");
      const std::optional<std::string> writtenText = j->textAt("written");
      // "end" stands in only when "written" is absent. A "written" that cannot be parsed gets the
      // record refused instead of falling back.
      const std::optional<int64_t> ended = writtenText ? isoInstant(*writtenText)
                                           : endText   ? isoInstant(*endText)
                                                       : std::nullopt;
      if (tool != "tavo-ota" || !outcome || !status || !ended || !tryNo) {
        e.ignore(path, "not a unit record of tavo-ota");
        continue;
      }
      Result<uint64_t> recorded = mac ? parseMAC(*mac) : fail("no MAC");
      // An absent "run" compares unequal to the folder's name, so it is refused like a wrong one.
      if (ownRun != runID || !recorded || *recorded != unit->first || *tryNo != unit->second) {
        e.ignore(path, "its run, unit or try differs from its place");
        continue;
      }
      r.run = runID;
      r.tryNo = int(*tryNo);
      r.at = *ended;
      r.outcome = *outcome;
      r.sha256 = sha.value_or("");
      r.rebootConfirmed = j->boolAt("rebootConfirmed").value_or(false);
      r.exitStatus = int(*status);
      // Counted here and not in add(), so records() tells the files accepted by a read.
      ++e.records_;
      e.add(unit->first, std::move(r));
    }
  }
  return e;
}

std::optional<std::string> updateEvidence::holds(uint64_t address, const std::string& sha256) const {
  const auto found = byUnit_.find(address);
  if (found == byUnit_.end()) return std::nullopt;
  // Pointers into byUnit_, good for this call because nothing is added while it runs.
  std::vector<const unitRecord*> told;
  for (const unitRecord& r : found->second)
    if (r.outcome != "skipped") told.push_back(&r);
  if (told.empty()) return std::nullopt;
  const int64_t last = (*std::ranges::max_element(told, {}, &unitRecord::at))->at;
  std::erase_if(told, [&](const unitRecord* r) { return r->at != last; });
  // Of one run, its last try; of several that ended at once, all of them.
  std::map<std::string, const unitRecord*> lastOfRun;
  // The first record of a run goes in, and a higher try replaces it: tries 1 and 3 of one run at
  // the same instant leave try 3.
  for (const unitRecord* r : told)
    if (auto [at, fresh] = lastOfRun.try_emplace(r->run, r); !fresh && r->tryNo > at->second->tryNo) at->second = r;
  for (const auto& [run, r] : lastOfRun)
    if (r->outcome != "updated" || r->exitStatus != 0 || !r->rebootConfirmed || r->sha256 != sha256)
      return std::nullopt;
  // At least one entry exists, since told kept its latest record. With several runs the map's
  // order picks the path of the lowest run ID.
  return lastOfRun.begin()->second->path;
}

}  // namespace tavo
