#pragma once
// What an update's worker, its link and its procedure report, as values: one small struct per
// kind. The session hands them to its observers (the window's log and progress bar, the command
// line's progress line, the reports, a station's table); their texts are made in one place
// (update/texts.h) and nothing reads a text back.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/clock.h"
#include "base/error.h"
#include "base/sha.h"
#include "ota/link_facts.h"
#include "ota/progress.h"

namespace tavo {

namespace fact {

// A line of the log with no value worth a kind of its own.
struct line {
  std::string text;
  friend bool operator==(const line&, const line&) = default;
};

// The digest of the bytes the update sends.
struct image {
  Sha256Digest sha256{};
  friend bool operator==(const image&, const image&) = default;
};

// A connection attempt begins: n of connectAttempts, or the one more connection that reads the
// characteristics uncached (n is 0 then).
struct attempt {
  int n = 0;
  bool uncached = false;
  bool resumption = false;  // of a reconnection after a lost link
  uint64_t address = 0;
  int32_t addressType = 0;
  friend bool operator==(const attempt&, const attempt&) = default;
};

// An attempt failed (no progress of the run: the watchdog does not count it).
struct attemptFailed {
  Error error;
  friend bool operator==(const attemptFailed& a, const attemptFailed& b) {
    return a.error.text == b.error.text && a.error.code == b.error.code;
  }
};

// The OTA service and its characteristics are found and NOTIFY is on: the procedure can begin
// (or go on, after a reconnection).
struct linkReady {
  bool resumption = false;
  friend bool operator==(const linkReady&, const linkReady&) = default;
};

// The link was lost once erasing began, at this position; resumption n of `of` begins.
struct linkLost {
  uint32_t flashAddress = 0;  // where the first unanswered frame went
  uint64_t written = 0;       // image bytes answered
  uint64_t total = 0;
  int resume = 0;
  int of = 0;
  friend bool operator==(const linkLost&, const linkLost&) = default;
};

// The link was lost once more than resumptions allow.
struct resumesExhausted {
  int losses = 0;
  friend bool operator==(const resumesExhausted&, const resumesExhausted&) = default;
};

// A resumption found the module as the update left it (same flash base): the update goes on from
// `from` (image bytes). Nothing of it is logged: the procedure's own lines say where it goes on.
struct resumed {
  int resume = 0;
  uint64_t from = 0;
  friend bool operator==(const resumed&, const resumed&) = default;
};

// After REBOOT: whether the module's restart dropped the link (and when), or that it did not
// within the watch.
struct rebootWatched {
  bool confirmed = false;
  Duration after{};
  friend bool operator==(const rebootWatched&, const rebootWatched&) = default;
};

}  // namespace fact

using updateFact = std::variant<fact::line, otaProgress, linkMTU, linkParameters, linkName, fact::image, fact::attempt,
                                fact::attemptFailed, fact::linkReady, fact::linkLost, fact::resumesExhausted,
                                fact::resumed, fact::rebootWatched>;

// How an update ended.
enum class updateOutcome : uint8_t {
  updated,           // the module took the whole image and REBOOT
  notUpdated,        // it did not, and its flash is as it was
  failedAfterErase,  // it did not, and its flash may have changed: it needs a new update
};

}  // namespace tavo
