/*
 * Computes the connection event times of a simulated link and how long an update takes over it. An
 * eventGrid keeps its stretches in order and the last has no end, so lookups walk forward to the
 * stretch that holds the time or index asked for. changeFrom cuts that list and appends a new
 * endless stretch. The bounds keep no state: eventBound steps through a grid request by request,
 * while latencyBound and fixedIntervalBound use closed formulas.
 */
#include "sim/ble/timing.h"

#include <algorithm>

namespace tavo::sim {

eventGrid::eventGrid(TimePoint first, std::span<const intervalStep> steps, linkParameters base) {
  int64_t index = 0;
  TimePoint at = first;
  for (size_t i = 0; i < steps.size(); ++i) {
    linkParameters p = base;
    p.interval = steps[i].interval;
    // An endless step hides whatever follows it, so the loop ends there. With 4 events at 30 ms
    // and then 15 ms for good, from time 0, the second stretch starts at index 4 and 120 ms.
    const bool last = i + 1 == steps.size() || steps[i].events <= 0;
    s_.push_back({index, at, p, last ? 0 : steps[i].events});
    if (last) break;
    index += steps[i].events;
    at += steps[i].events * steps[i].interval;
  }
}

TimePoint eventGrid::after(TimePoint t) const {
  for (const stretch& s : s_) {
    if (t < s.first) return s.first;
    // The + 1 makes the result strictly later: with 30 ms events from time 0, t = 60 ms gives k =
    // 3, so 90 ms. If the stretch holds only 3 events, the next one answers with its first event.
    const int64_t k = (t - s.first) / s.params.interval + 1;
    if (s.events == 0 || k < s.events) return s.first + k * s.params.interval;
  }
  return kNever;
}

int64_t eventGrid::indexAfter(TimePoint t) const {
  for (const stretch& s : s_) {
    if (t < s.first) return s.index;
    const int64_t k = (t - s.first) / s.params.interval + 1;
    if (s.events == 0 || k < s.events) return s.index + k;
  }
  return INT64_MAX;
}

size_t eventGrid::holding(int64_t index) const {
  size_t i = 0;
  while (i + 1 < s_.size() && s_[i + 1].index <= index) ++i;
  return i;
}

TimePoint eventGrid::at(int64_t index) const {
  if (s_.empty()) return kNever;
  const stretch& s = s_[holding(index)];
  return s.first + (index - s.index) * s.params.interval;
}

linkParameters eventGrid::parametersAt(TimePoint t) const {
  if (s_.empty()) return {};
  size_t i = 0;
  while (i + 1 < s_.size() && s_[i + 1].first <= t) ++i;
  return s_[i].params;
}

void eventGrid::changeFrom(int64_t index, linkParameters p, Duration offset) {
  if (s_.empty()) return;
  // Computed before the cut below, because at() needs the old stretches.
  const TimePoint first = at(index) + offset;
  const size_t i = holding(index);
  if (s_[i].index == index) {
    s_.resize(i);
  } else {
    s_[i].events = index - s_[i].index;
    s_.resize(i + 1);
  }
  s_.push_back({index, first, p, 0});
}

std::optional<TimePoint> eventGrid::nextChange(TimePoint t) const {
  for (size_t i = 1; i < s_.size(); ++i)
    if (s_[i].first > t && s_[i].params != s_[i - 1].params) return s_[i].first;
  return std::nullopt;
}

Duration packetAirTime(size_t payload, int phy) {
  const int64_t pdu = int64_t(2 + payload + 3);  // header, payload, CRC
  switch (phy) {
    case 2: return (2 + 4 + pdu) * 4us;
    // Coded S=8: preamble 80 µs, access address 256 µs, CI 16 µs, TERM1 24 µs; the PDU and CRC at
    // 64 µs a byte; TERM2 24 µs.
    case 3: return 80us + 256us + 16us + 24us + pdu * 64us + 24us;
    default: return (1 + 4 + pdu) * 8us;
  }
}

Duration eventAirTime(size_t valueBytes, int phy) {
  // A 244-byte value fills one 251-byte payload: on LE 1M 2088 + 150 + 80 = 2318 µs. One byte more
  // adds a second exchange.
  size_t left = valueBytes + attHeader + l2capHeader;
  Duration t{};
  for (bool first = true; left > 0 || first; first = false) {
    const size_t n = std::min(left, maxPacketPayload);
    if (!first) t += interFrameSpace;
    t += packetAirTime(n, phy) + interFrameSpace + packetAirTime(0, phy);
    left -= n;
  }
  return t;
}

Duration fullEventAirTime(int phy) { return eventAirTime(maxPacketPayload - attHeader - l2capHeader, phy); }

Duration seenComplete(Duration writeDelay) {
  if (writeDelay <= Duration{}) return {};
  // Rounds up to whole polls: 5 ms stays 5 ms, 7 ms becomes 10 ms.
  return statusPoll * ((writeDelay + statusPoll - 1ns) / statusPoll);
}

Duration latencyBound(updateShape f, Duration writeDelay, Duration answerDelay) {
  const Duration w = seenComplete(writeDelay);
  const Duration r = std::max(w, answerDelay);
  return 2 * r + int64_t(f.pages) * (r + erasePause) + int64_t(f.writes) * (r + writePause) + w + rebootPause;
}

Duration eventBound(updateShape f, const eventGrid& g, TimePoint start, eventTiming t) {
  const Duration w = seenComplete(t.writeDelay);
  TimePoint now = start;
  // One request made now: its write, its packet, the module's answer, the next event.
  auto request = [&](Duration work, Duration pauseAfter) {
    const TimePoint out = g.after(now + t.writeDelay);
    const TimePoint answer = g.after(out + t.answerTime + work);
    // The next request starts once both the write is seen complete and the answer is in, whichever
    // is later, plus the pause.
    now = std::max(now + w, answer) + pauseAfter;
  };
  request({}, {});  // NVDS_TYPE
  request({}, {});  // GET_STR_BASE
  for (uint64_t i = 0; i < f.pages; ++i) request(t.eraseTime, erasePause);
  for (uint64_t i = 0; i < f.writes; ++i) request({}, writePause);
  now += w + rebootPause;  // REBOOT awaits no answer
  return now - start;
}

Duration fixedIntervalBound(updateShape f, Duration interval, Duration toFirstEvent, Duration answerTime,
                            Duration eraseTime) {
  const auto n = [interval](Duration x) { return x / interval + 1; };
  const int64_t answer = n(answerTime), erased = n(answerTime + eraseTime);
  // An answer arrives on an event, so a write made at once leaves one event later (the 1 + terms),
  // and one made after a pause leaves n(pause) events later. The first erase and first data frame
  // are counted apart, so pages and writes must both be at least 1.
  const int64_t events = answer + (1 + answer) + (1 + erased) + int64_t(f.pages - 1) * (n(erasePause) + erased) +
                         (n(erasePause) + answer) + int64_t(f.writes - 1) * (n(writePause) + answer);
  return toFirstEvent + events * interval + writePause + rebootPause;
}

}  // namespace tavo::sim
