/*
 * Turns a count of Ctrl+C presses and a termination flag into a stop level that can only rise, and
 * applies it to the session of the unit that polls. A poll records whether its unit is flashing,
 * feeds new signals to the shared policy under the mutex, copies the level and reason, and
 * interrupts its session after letting the mutex go.
 */
#include "interrupt.h"

#include <algorithm>
#include <ranges>

#include "app/launch.h"
#include "app/session.h"
#include "cli.h"
#include "view.h"

namespace tavo {

// With a warning at 10 s, a press at 14 s stops at the boundary, while one at 16 s warns again and
// opens a new window.
interruptDecision interruptPolicy::onSignal(bool terminate, int flashing, time now) {
  if (terminate) return {level_ = stopLevel::atBoundary, false};
  // No warning time is kept here, so a press after flashing has begun still warns first.
  if (flashing == 0) {
    // Nothing is being written: whatever runs stops, untouched, and the run ends.
    level_ = std::max(level_, stopLevel::beforeErase);
    return {level_, false};
  }
  if (level_ != stopLevel::none && warnedAt_ && now - *warnedAt_ <= secondInterruptWindow)
    return {level_ = stopLevel::atBoundary, false};
  level_ = std::max(level_, stopLevel::beforeErase);
  warnedAt_ = now;
  return {level_, level_ != stopLevel::atBoundary};
}

int interruptHub::flashingLocked() const { return int(std::ranges::count(flashing_ | std::views::values, true)); }

void interruptHub::updateLocked() {
  if (!signals_) return;
  const int interrupts = signals_->interrupts.load();
  const bool terminate = signals_->terminate.load();
  // Signals are taken one by one, presses before the termination, so two presses between polls
  // count as first and second. Needs mu_ held.
  while (handled_ < interrupts || (terminate && !terminated_)) {
    const bool isTerminate = handled_ >= interrupts;
    if (isTerminate) terminated_ = true;
    else ++handled_;
    const interruptDecision d = policy_.onSignal(isTerminate, flashingLocked(), std::chrono::steady_clock::now());
    if (reason_.empty()) reason_ = isTerminate ? "программа завершается" : "прервано оператором (Ctrl+C)";
    level_ = std::max(level_, d.level);
    if (!d.warn) continue;
    if (!station_)
      view_.warn(
          "the module's flash is being written: stopping now leaves it half-written, and it then needs a new "
          "update. Press Ctrl+C again within 5 s to stop.");
    else
      view_.warn(
          "Ctrl+C: no further unit starts and the search ends; the units that have not begun erasing stop now, "
          "their modules untouched; the units being written go on. Press Ctrl+C again within 5 s to stop them at "
          "their next frame: their modules are then half-written and need a new update.");
  }
}

bool interruptHub::stopping() {
  std::lock_guard lk(mu_);
  updateLocked();
  return level_ != stopLevel::none;
}

// The map is keyed by the unit's address, so the entry has to go before that address can be
// reused.
void interruptHub::ended(const unit& u) {
  std::lock_guard lk(mu_);
  flashing_.erase(&u);
  if (signals_) signals_->flashing.store(flashingLocked());
}

bool interruptHub::poll(unit& u, scannerSession& s) {
  if (u.endNow) return false;
  stopLevel level;
  std::string why;
  {
    std::lock_guard lk(mu_);
    flashing_[&u] = flashing(s);
    if (signals_) signals_->flashing.store(flashingLocked());
    updateLocked();
    level = level_;
    why = reason_;
  }
  if (level == stopLevel::none) return true;
  // The exchange makes this request once per unit, however often it is polled.
  if (!std::exchange(u.askedBeforeErase, true)) {
    // Erasing may have begun since the look above: the update then goes on as one being written.
    const interruptResult r = interruptUpdate(s, why, false);
    if (r == interruptResult::idle || r == interruptResult::beforeErase) {
      u.interrupted = true;
      u.endNow = true;
      return false;
    }
  }
  if (level == stopLevel::atBoundary && !u.stoppedAtBoundary) {
    interruptUpdate(s, why, true);
    u.interrupted = true;
    u.stoppedAtBoundary = true;
  }
  return true;
}

}  // namespace tavo
