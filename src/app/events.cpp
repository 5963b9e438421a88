#include "app/events.h"

#include "base/clock.h"
#include "base/format.h"

namespace tavo {

void uiQueue::post(uiEvent e) {
  uiRecord r{std::move(e), clock().now()};
  std::unique_lock lk(mu_);
  if (items_.size() >= capacity_) {
    ++waiting_;
    room_.wait(lk, [&] { return items_.size() < capacity_; });
    --waiting_;
  }
  if (dropped_ > 0 && items_.size() + 1 < capacity_) notedDropsLocked(r.at);
  items_.push_back(std::move(r));
}

void uiQueue::tryPost(uiEvent e) {
  const TimePoint now = clock().now();
  std::lock_guard lk(mu_);
  if (items_.size() + (dropped_ > 0 ? 1 : 0) >= capacity_) {
    ++dropped_;
    return;
  }
  if (dropped_ > 0) notedDropsLocked(now);
  items_.push_back({std::move(e), now});
}

void uiQueue::notedDropsLocked(TimePoint now) {
  items_.push_back(
      {ev::log{fmt("Журнал: очередь событий была заполнена, пропущено сообщений Windows: %d", dropped_)}, now});
  dropped_ = 0;
}

std::optional<uiRecord> uiQueue::tryTake() {
  std::optional<uiRecord> r;
  {
    std::lock_guard lk(mu_);
    if (items_.empty()) return std::nullopt;
    r = std::move(items_.front());
    items_.pop_front();
  }
  room_.notify_one();
  return r;
}

size_t uiQueue::size() {
  std::lock_guard lk(mu_);
  return items_.size();
}

size_t uiQueue::waiting() {
  std::lock_guard lk(mu_);
  return waiting_;
}

std::string_view kindOf(const uiEvent& e) {
  return std::visit(overloaded{
                        [](const ev::log&) { return "log"; },
                        [](const ev::reported&) { return "reported"; },
                        [](const ev::scanDone&) { return "scanDone"; },
                        [](const ev::otaDone&) { return "otaDone"; },
                        [](const ev::otaPreflightTimeout&) { return "otaPreflightTimeout"; },
                        [](const ev::pairBaselineDone&) { return "pairBaselineDone"; },
                        [](const ev::pairListDone&) { return "pairListDone"; },
                        [](const ev::pairConfirmDone&) { return "pairConfirmDone"; },
                        [](const ev::unpairDone&) { return "unpairDone"; },
                    },
                    e);
}

LogSink eventPoster::logSink() const {
  return [q = queue](const std::string& text) { q->post(ev::log{text}); };
}

LogSink eventPoster::platformLogSink() const {
  return [q = queue](const std::string& text) { q->tryPost(ev::log{text}); };
}

}  // namespace tavo
