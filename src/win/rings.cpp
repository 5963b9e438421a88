#include "win/rings.h"

#include <windows.h>

#include "app/ui.h"
#include "win/seam.h"

namespace tavo {

namespace {

searchProgress ended(bool completed, TimePoint now) {
  searchProgress p;
  if (completed) p.completed = now;
  return p;
}

void advance(ringVisual& ring, const searchProgress& p, int key, TimePoint now) {
  if (!ring.update(now, p)) return;
  if (HWND button = windowsUi().at(key)) InvalidateRect(button, nullptr, FALSE);
}

}  // namespace

searchRings& rings() {
  static searchRings r;
  return r;
}

void bleSearchStarted(TimePoint now) { rings().bleSearch = bleSearchProgress(now); }
void bleSearchEnded(bool completed, TimePoint now) { rings().bleSearch = ended(completed, now); }
void pairSearchStarted(TimePoint now) { rings().pairSearch = pairSearchProgress(now); }
void pairSearchEnded(bool completed, TimePoint now) { rings().pairSearch = ended(completed, now); }

void updateSearchRings(TimePoint now) {
  searchRings& r = rings();
  advance(r.bleRing, r.bleSearch, ctl::bleSearch, now);
  advance(r.pairRing, r.pairSearch, ctl::pairSearch, now);
}

}  // namespace tavo
