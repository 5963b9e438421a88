#include "sim/module/transport.h"

#include <algorithm>

#include "base/clock.h"
#include "base/format.h"
#include "ota/update.h"

namespace tavo {

Result<int> moduleTransport::Payload() {
  if (s_.payloads.empty()) return otaMaxPayload;
  const size_t i = std::min<size_t>(size_t(payloadCalls_), s_.payloads.size() - 1);
  ++payloadCalls_;
  return s_.payloads.at(i);
}

std::optional<Error> moduleTransport::send(std::span<const uint8_t> frame, std::string_view label) {
  const uint8_t op = frame.empty() ? 0 : frame[0];
  const int nthOfOp = seen_[op]++;
  const int nthOfAll = total_++;
  const transportFault* hit = nullptr;
  for (const auto& f : s_.faults) {
    if (f.command && *f.command != op) continue;
    if (f.nth && *f.nth != (f.command ? nthOfOp : nthOfAll)) continue;
    hit = &f;
    break;
  }
  if (s_.frameLog) s_.frameLog(fmt("sim TX %s: % X", label, frame));
  const TimePoint now = clock().now();
  // Whatever arrived before this send is not an answer to it.
  std::erase_if(pending_, [&](const auto& p) { return p.first <= now; });
  if (!hit || hit->delivered) {
    for (auto& n : m_.onWrite(frame)) pending_.emplace_back(now + n.delay, std::move(n.bytes));
    std::stable_sort(pending_.begin(), pending_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  if (hit) return hit->err;
  return std::nullopt;
}

Result<std::vector<uint8_t>> moduleTransport::Request(std::span<const uint8_t> frame, std::string_view label,
                                                      Duration limit) {
  const TimePoint deadline = clock().now() + limit;
  if (auto e = send(frame, label)) return std::unexpected(*e);
  if (pending_.empty() || pending_.front().first > deadline) {
    clock().sleepUntil(deadline);
    return fail(unansweredError(label, limit));
  }
  auto [at, bytes] = std::move(pending_.front());
  pending_.erase(pending_.begin());
  clock().sleepUntil(at);
  if (s_.frameLog) s_.frameLog(fmt("sim RX %s: % X", label, bytes));
  return std::move(bytes);
}

Status moduleTransport::Write(std::span<const uint8_t> frame, std::string_view label, Duration) {
  if (auto e = send(frame, label)) return std::unexpected(*e);
  return ok();
}

}  // namespace tavo
