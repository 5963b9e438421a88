#include "ble/inbox.h"

#include <utility>

namespace tavo {

void notifyInbox::putErrorLocked(Error e) {
  if (!err_) err_ = std::move(e);
}

void notifyInbox::putPayload(frameBytes b) {
  {
    std::lock_guard lk(w_.mu);
    if (q_.size() >= capacity) putErrorLocked(makeError("переполнение очереди BLE уведомлений"));
    else q_.push_back(std::move(b));
  }
  clock().wake(w_);
}

void notifyInbox::putError(Error e) {
  {
    std::lock_guard lk(w_.mu);
    putErrorLocked(std::move(e));
  }
  clock().wake(w_);
}

void notifyInbox::discardPayloads() {
  std::lock_guard lk(w_.mu);
  q_.clear();
}

std::optional<Error> notifyInbox::takeError() {
  std::lock_guard lk(w_.mu);
  return std::exchange(err_, std::nullopt);
}

std::optional<Result<frameBytes>> notifyInbox::next(TimePoint deadline) {
  std::unique_lock lk(w_.mu);
  if (!clock().waitUntil(w_, lk, deadline, [&] { return err_ || !q_.empty(); })) return std::nullopt;
  // An answer that came before the link was lost is still the answer; any other error goes first.
  if (err_ && (q_.empty() || err_->code != errc::linkLost))
    return Result<frameBytes>(std::unexpected(*std::exchange(err_, std::nullopt)));
  frameBytes b = std::move(q_.front());
  q_.pop_front();
  return Result<frameBytes>(std::move(b));
}

}  // namespace tavo
