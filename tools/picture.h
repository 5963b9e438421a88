#pragma once
// The picture of a station: `summary.html`, one self-contained page beside summary.json. A time
// line of every unit's stages on one axis, each unit's outcome in colour and in words, the run's
// units per hour. It loads nothing (no script, font, style sheet or image from anywhere: its
// Content-Security-Policy forbids them too), reads on a phone, prints on A4, and is strict UTF-8
// with every outside text (a MAC, a name, an error, a tag) escaped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavo {

struct pictureStage {
  enum class kind { search, connect, query, erase, write, resume, reboot };
  kind stage = kind::search;
  double start = 0;    // seconds from the run's start
  double seconds = 0;  // its length
};

struct pictureUnit {
  enum class outcomeKind { updated, notUpdated, failedAfterErase, skipped };
  std::string mac;   // "C8:47:8C:1A:2B:3C"
  std::string name;  // the device's name ("" when unknown)
  outcomeKind outcome = outcomeKind::notUpdated;
  int exitStatus = 0;
  std::string error;                    // the program's error text ("" for none)
  int resumes = 0;                      // links lost and resumed
  std::optional<bool> rebootConfirmed;  // none: no REBOOT was sent, or no telling
  bool flashTouched = false;
  bool interrupted = false;
  bool watchdogAlarm = false;
  bool cleanupHung = false;
  // Seconds from the run's start to the unit's verdict (none: the end of its last stage).
  std::optional<double> end;
  std::vector<pictureStage> stages;
};

struct stationPicture {
  std::string id;          // the run's ID
  std::string start, end;  // ISO 8601 with the offset from UTC
  double seconds = 0;      // from start to end: the axis spans at least this
  std::string host, tag;   // tag "" for none
  std::string imageName;   // the BIN's file name
  uint64_t imageSize = 0;
  std::string imageSha256;  // lower-case hex
  int exitStatus = 0;       // the station's, once complete
  bool complete = true;     // false while the run goes on (the page is rewritten as units end)
  std::vector<pictureUnit> units;
};

// The whole page.
std::string summaryHTML(const stationPicture& s);

// Text for HTML content or a quoted attribute value: & < > " ' as references, bytes that are not
// UTF-8 and the control characters HTML does not allow (all but tab, line feed and carriage return)
// as U+FFFD.
std::string htmlText(std::string_view s);

// The words of the report and the summary ("write", "failed-after-erase"), both ways: the page
// marks each row and bar with them, and a record that holds them maps through these.
std::string_view stageToken(pictureStage::kind k);
std::string_view outcomeToken(pictureUnit::outcomeKind o);
std::optional<pictureStage::kind> stageOfToken(std::string_view token);
std::optional<pictureUnit::outcomeKind> outcomeOfToken(std::string_view token);

// Units updated per hour of the run (none for a run of no length).
std::optional<double> unitsPerHour(const stationPicture& s);

}  // namespace tavo
