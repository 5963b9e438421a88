#pragma once
// The search rings on "Поиск BLE" (101) and "Поиск" (121): the time-based estimate of each search
// and what its ring shows. UI thread only.

#include "base/clock.h"
#include "render/progress.h"

namespace tavo {

struct searchRings {
  searchProgress bleSearch;
  searchProgress pairSearch;
  ringVisual bleRing;
  ringVisual pairRing;
};
searchRings& rings();

// A search started, or ended at a time; only a search that succeeded runs its ring up to 100 %.
void bleSearchStarted(TimePoint now);
void bleSearchEnded(bool completed, TimePoint now);
void pairSearchStarted(TimePoint now);
void pairSearchEnded(bool completed, TimePoint now);

// Every UI tick and after every change above: advances both rings and repaints the button of a
// ring that changed.
void updateSearchRings(TimePoint now);

}  // namespace tavo
