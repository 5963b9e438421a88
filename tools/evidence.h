#pragma once
// What the records of a report folder show of each unit, for --skip-updated. The protocol cannot
// read the module's version back: the records are the only evidence. A unit holds an image when
// its latest record says it was updated with that image's SHA-256 and its REBOOT was confirmed.
//
// The records are outside input: anything may have changed them. A record counts only when it is
// a regular file (no link) in a run's folder (DIR/RUNID/, no link either), named for its unit
// (C8-47-8C-1A-2B-3C.json, or .tryN.json of a later try), no larger than recordReadLimit, strict
// JSON, and its own run, unit and try agree with that place; any other is left out and counted. A
// doubt never skips a unit: updating it again costs a little time, skipping it wrongly a unit.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavo {

inline constexpr uint64_t recordReadLimit = 32ull << 20;
inline constexpr size_t recordFilesMost = 200000;

// One unit record as read.
struct unitRecord {
  std::string path;  // relative to the report folder: "RUNID/C8-47-8C-1A-2B-3C.json"
  std::string run;   // its run's ID
  int tryNo = 1;
  // When it was written (older records: its end), in milliseconds since 1970 UTC.
  int64_t at = 0;
  std::string outcome;  // as recorded
  std::string sha256;   // of the image it sent
  bool rebootConfirmed = false;
  int exitStatus = -1;
};

class updateEvidence {
 public:
  // Reads the report folder (a folder that is not there holds no records).
  static updateEvidence read(const std::string& dir);
  // Of records given directly (the tests').
  void add(uint64_t address, unitRecord r) { byUnit_[address].push_back(std::move(r)); }

  // The record that shows the unit holding the image of this SHA-256, when its latest record does.
  // The latest: the one written last; of one run, its last try; a record of a skipped unit tells
  // nothing new and is passed over. Where records of several runs were written at the same
  // moment, each of them must show it.
  std::optional<std::string> holds(uint64_t address, const std::string& sha256) const;

  int records() const { return records_; }
  // Records left out, and the first of them with why.
  int ignored() const { return ignored_; }
  const std::string& firstIgnored() const { return firstIgnored_; }

 private:
  void ignore(const std::string& path, const std::string& why);
  std::map<uint64_t, std::vector<unitRecord>> byUnit_;
  int records_ = 0;
  int ignored_ = 0;
  std::string firstIgnored_;
};

// "2027-01-04T19:05:12+03:00" (also with a fraction of a second, or Z) in milliseconds since 1970
// UTC.
std::optional<int64_t> isoInstant(const std::string& text);

}  // namespace tavo
