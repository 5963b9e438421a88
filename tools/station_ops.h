#pragma once
// A station's hold on Windows' links: a linkOps decorator shared by every unit of a station.
// Connections are set up one at a time, as a controller does, in the order the units asked; a
// unit whose connection setup stops moving (a call inside Windows that does not return) holds the
// turn no longer than a connection attempt may stay silent, and the next unit goes on. A link
// Windows refuses while others are open waits until one of them closes, then tries again — as
// long as the refusal can be the adapter's limit: refused with fewer links open than the adapter
// held before, a unit fails as a single update would. On Windows 11 the first six links ask for
// ThroughputOptimized; a further one waits until one of those closes and asks then.

#include <cstdint>
#include <memory>

#include "update/ops.h"

namespace tavo {

// Links that ask Windows 11 for ThroughputOptimized at once. It runs a link at a 15 ms interval
// and, as Windows' documentation says, leaves room for fewer other connections: an update's
// longest connection event (a 251-byte packet and its empty answer, 150 µs apart, at LE 1M) lasts
// 2.32 ms, a central places anchors in steps of 1.25 ms, so 15 ms holds six such events. A
// seventh fast link would take events from the others; it stays as Windows set it up.
inline constexpr int throughputLinks = 6;
// While a unit waits for its turn or for a free link, a line this often: the operator sees why,
// and the unit's watchdog sees that it is not Windows that hangs.
inline constexpr Duration stationWaitLine = 10s;

class stationOps final : public linkOps {
 public:
  explicit stationOps(std::shared_ptr<linkOps> inner);

  Result<std::unique_ptr<otaLink>> openOTA(const device& target, linkOptions o, const LogSink& log,
                                           const LogSink& eventLog) override;
  scanResult scan(Duration d, const LogSink& log, const std::function<bool()>& stop) override {
    return inner_->scan(d, log, stop);
  }

  // Units enrolled earlier take their turn first among those that ask at the same instant.
  void enroll(uint64_t address);

  struct state;
  class heldLink;

 private:
  void takeTurn(uint64_t address, const LogSink& log, uint64_t& turn);
  std::shared_ptr<linkOps> inner_;
  std::shared_ptr<state> st_;
};

}  // namespace tavo
