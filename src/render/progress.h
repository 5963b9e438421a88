#pragma once
// Searches with no real progress measure show a time-based estimate on their button as a ring.
// `searchProgress` is the estimate, `ringVisual` what the ring shows, with the quick run up to
// 100 % when the search ends.

#include "base/clock.h"

namespace tavo {

struct ringEstimate {
  bool visible = false;
  double percent = 0;
};

struct searchProgress {
  TimePoint started{};    // zero: not started
  TimePoint completed{};  // zero: not ended, or ended with an error
  Duration duration{};    // <= 0 disables the estimate
  int limit = 0;          // never exceeded before completion
  Duration firstPhase{};  // <= 0 or >= duration: a single phase
  double firstLimit = 0;  // reached at the end of the first phase

  ringEstimate precise(TimePoint now) const;
};

// The settings the starters use.
searchProgress bleSearchProgress(TimePoint now);
searchProgress pairSearchProgress(TimePoint now);

inline constexpr Duration kRingHold = 700ms;    // 100 % stays this long after completion
inline constexpr Duration kRingFinish = 300ms;  // the run up to 100 %

struct ringVisual {
  double percent = 0;
  bool visible = false;
  TimePoint doneAt{};
  double fromPercent = 0;

  // True when what the ring shows changed.
  bool update(TimePoint now, const searchProgress& p);
};

}  // namespace tavo
