#include "app/events.h"

#include "base/clock.h"

namespace tavo {

void uiQueue::post(uiEvent e) {
  if (e.at == TimePoint{}) e.at = clock().now();
  std::unique_lock lk(mu_);
  if (items_.size() >= capacity_) {
    ++waiting_;
    room_.wait(lk, [&] { return items_.size() < capacity_; });
    --waiting_;
  }
  items_.push_back(std::move(e));
}

std::optional<uiEvent> uiQueue::tryTake() {
  std::optional<uiEvent> e;
  {
    std::lock_guard lk(mu_);
    if (items_.empty()) return std::nullopt;
    e = std::move(items_.front());
    items_.pop_front();
  }
  room_.notify_one();
  return e;
}

size_t uiQueue::size() {
  std::lock_guard lk(mu_);
  return items_.size();
}

size_t uiQueue::waiting() {
  std::lock_guard lk(mu_);
  return waiting_;
}

uiQueue& uiEvents() {
  // Never destroyed: a worker still hung in a platform call when the program ends may post after
  // the static destructors have run.
  static auto* q = new uiQueue(uiQueueCapacity);
  return *q;
}

void workerLog(const std::string& text) { uiEvents().post(uiEvent{.kind = kind::log, .text = text}); }

void workerProgress(const std::string& text, int percent) {
  uiEvents().post(uiEvent{.kind = kind::progress, .text = text, .percent = percent});
}

}  // namespace tavo
