#include "interrupt.h"

#include "app/launch.h"
#include "app/session.h"
#include "cli.h"
#include "view.h"

namespace tavo {

interruptAction interruptPolicy::onSignal(bool terminate, bool flashing, time now) {
  if (!flashing) return interruptAction::endBeforeErase;
  if (terminate) return interruptAction::stopAtBoundary;
  if (warnedAt_ && now - *warnedAt_ <= secondInterruptWindow) return interruptAction::stopAtBoundary;
  warnedAt_ = now;
  return interruptAction::warn;
}

bool interruptHub::any() const { return signals_ && (signals_->interrupts.load() > 0 || signals_->terminate.load()); }

bool interruptHub::pollIdle(unit& u) {
  if (!signals_ || u.endNow) return !u.endNow;
  if (signals_->interrupts.load() > u.interrupts || (signals_->terminate.load() && !u.terminated)) {
    u.interrupted = true;
    u.endNow = true;
  }
  return !u.endNow;
}

void interruptHub::countFlashing(unit& u, bool now) {
  if (!signals_ || now == u.flashing) return;
  u.flashing = now;
  signals_->flashing.fetch_add(now ? 1 : -1);
}

void interruptHub::finished(unit& u) { countFlashing(u, false); }

bool interruptHub::poll(unit& u, otaSession& s) {
  countFlashing(u, flashing(s));
  if (!signals_ || u.endNow) return !u.endNow;
  const int now = signals_->interrupts.load();
  const bool terminate = signals_->terminate.load();
  while (!u.endNow && (u.interrupts < now || (terminate && !u.terminated))) {
    const bool isTerminate = u.interrupts >= now;
    if (isTerminate) u.terminated = true;
    else ++u.interrupts;
    const auto at = std::chrono::steady_clock::now();
    const std::string why = isTerminate ? "программа завершается" : "прервано оператором (Ctrl+C)";
    interruptAction act = u.policy.onSignal(isTerminate, flashing(s), at);
    if (act == interruptAction::endBeforeErase) {
      if (interruptUpdate(s, why, false) != interruptResult::tooLate) {
        // Nothing was erased and nothing will be (or no update runs yet): the road ends here.
        u.interrupted = true;
        u.endNow = true;
        break;
      }
      act = u.policy.onSignal(isTerminate, true, at);  // erasing began meanwhile
    }
    if (act == interruptAction::warn) {
      std::lock_guard lk(mu_);
      if (warnedFor_ < u.interrupts) {
        warnedFor_ = u.interrupts;
        view_.warn(
            "the module's flash is being written: stopping now leaves it half-written, and it then needs a new "
            "update. Press Ctrl+C again within 5 s to stop.");
      }
    } else if (act == interruptAction::stopAtBoundary) {
      interruptUpdate(s, why, true);
      u.interrupted = true;
    }
  }
  return !u.endNow;
}

}  // namespace tavo
