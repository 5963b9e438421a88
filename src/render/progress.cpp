#include "render/progress.h"

#include <algorithm>
#include <cmath>

namespace tavo {

ringEstimate searchProgress::precise(TimePoint now) const {
  if (completed != TimePoint{}) return {now < completed + kRingHold, 100};
  if (started == TimePoint{} || duration <= Duration::zero()) return {false, 0};
  const double elapsed = static_cast<double>(std::max<Duration::rep>((now - started).count(), 0));
  const double total = static_cast<double>(duration.count());
  const double first = static_cast<double>(firstPhase.count());
  if (elapsed >= total) return {true, static_cast<double>(limit)};
  if (firstPhase > Duration::zero() && firstPhase < duration) {
    if (elapsed > first) return {true, firstLimit + (limit - firstLimit) * (elapsed - first) / (total - first)};
    return {true, elapsed * firstLimit / first};
  }
  return {true, std::min(elapsed * 100 / total, static_cast<double>(limit))};
}

searchProgress bleSearchProgress(TimePoint now) { return {now, {}, 16s, 99, 5s, 82}; }
searchProgress pairSearchProgress(TimePoint now) { return {now, {}, 45s, 95, {}, 0}; }

bool ringVisual::update(TimePoint now, const searchProgress& p) {
  const ringEstimate e = p.precise(now);
  double value = e.percent;
  if (p.completed != TimePoint{} && e.visible) {
    if (p.completed != doneAt) {
      doneAt = p.completed;
      fromPercent = percent;
    }
    const double d = std::clamp(
        static_cast<double>((now - p.completed).count()) / static_cast<double>(kRingFinish.count()), 0.0, 1.0);
    const double rest = 1 - d;
    value = fromPercent + (1 - rest * rest * rest) * (100 - fromPercent);
    if (d < 1) value = std::min(value, 99.99);
  } else {
    doneAt = TimePoint{};
    fromPercent = 0;
  }
  const bool changed = visible != e.visible || (e.visible && (!(percent == value)));
  percent = value;
  visible = e.visible;
  return changed;
}

}  // namespace tavo
