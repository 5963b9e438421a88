#pragma once
// Time on a simulated Bluetooth LE link: the connection events of one connection, where packets
// leave and arrive, and the least time an update can take over each link model of the simulated
// world, derived from the waits the update procedure itself makes.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/clock.h"

namespace tavo::sim {

// What a connection runs at from one of its connection events on.
struct linkParameters {
  Duration interval{};
  uint16_t latency = 0;   // peripheral latency, in connection events
  Duration timeout = 4s;  // supervision time-out
  friend bool operator==(const linkParameters&, const linkParameters&) = default;
};

// One stretch of a connection's interval sequence.
struct intervalStep {
  Duration interval{};  // positive
  int64_t events = 0;   // connection events at this interval; 0: for good (the last step always is)
};

// The connection events of one connection: event 0 at `first`, then each stretch of the sequence
// at its own interval. Times are exact (integer nanoseconds), so ties are ties.
class eventGrid {
 public:
  eventGrid() = default;
  // Every step with the timing of `base` and its own interval.
  eventGrid(TimePoint first, std::span<const intervalStep> steps, linkParameters base);

  bool empty() const { return s_.empty(); }
  TimePoint after(TimePoint t) const;  // the first event strictly after t
  int64_t indexAfter(TimePoint t) const;
  TimePoint at(int64_t index) const;
  // In force at t (before event 0: those of the first stretch).
  linkParameters parametersAt(TimePoint t) const;
  // From event `index` on, the connection runs at p for good; what was planned after it is dropped.
  // `offset` moves that event, and all after it, later (the new anchor a connection update sets).
  void changeFrom(int64_t index, linkParameters p, Duration offset = {});
  // The first event after t at which the parameters change.
  std::optional<TimePoint> nextChange(TimePoint t) const;

 private:
  struct stretch {
    int64_t index = 0;  // of its first event
    TimePoint first{};
    linkParameters params;
    int64_t events = 0;  // 0: for good
  };
  size_t holding(int64_t index) const;  // the stretch that holds event `index`
  std::vector<stretch> s_;
};

// The radio, as the Bluetooth core's link layer frames it (packet format, the coded PHY's, the
// inter-frame space, the data length; the README names the sections). A packet is its preamble (1 byte on LE 1M, 2 on
// LE 2M), the access address (4), the PDU header (2), the payload and the CRC (3): 8 µs a byte on
// LE 1M, 4 µs on LE 2M. Packets of one connection event are T_IFS = 150 µs apart and each is
// answered by the other side, here by an empty PDU. With the data length extension a payload
// holds up to 251 bytes; an ATT PDU travels in L2CAP (4 bytes of header) and carries the value
// after its opcode and handle (3 bytes). The link is not encrypted (no MIC).
inline constexpr Duration interFrameSpace = 150us;
inline constexpr size_t maxPacketPayload = 251;
inline constexpr size_t l2capHeader = 4, attHeader = 3;
// The unit in which a central places a connection's anchor (transmitWindowOffset of the connect
// request; the connection update's WinOffset likewise).
inline constexpr Duration anchorStep = 1250us;

// The air time of one packet with `payload` bytes on `phy` (1 LE 1M, 2 LE 2M, 3 LE Coded S=8).
Duration packetAirTime(size_t payload, int phy);
// The air time of a connection event that carries one ATT PDU with a value of `valueBytes` one
// way: its packets, each answered by an empty one, and the spaces between them.
Duration eventAirTime(size_t valueBytes, int phy);
// The longest event an update makes: one full packet and its answer.
Duration fullEventAirTime(int phy);

// The frames of one update: its page erases and data frames (with NVDS_TYPE, GET_STR_BASE and
// REBOOT besides).
struct updateShape {
  uint64_t pages = 0;
  uint64_t writes = 0;
};

// The waits of the update procedure that the bounds below count, as runOTA and waitResult make
// them: a write is seen complete at the first status read at or after its completion (one read at
// once, then one every 5 ms); a request then waits for its answer; after an erase's answer the
// procedure pauses 20 ms, after a data frame's 5 ms, after REBOOT's write 150 ms. NVDS_TYPE,
// GET_STR_BASE and the first erase follow their predecessor without a pause.
inline constexpr Duration statusPoll = 5ms;
inline constexpr Duration erasePause = 20ms;
inline constexpr Duration writePause = 5ms;
inline constexpr Duration rebootPause = 150ms;

// When a write that completes `writeDelay` after it starts is seen complete.
Duration seenComplete(Duration writeDelay);

// The latency model: each write completes `writeDelay` after it starts and its answer arrives
// `answerDelay` after it starts. With w = seenComplete(writeDelay) and R = max(w, answerDelay):
//   T = 2R + pages·(R + 20 ms) + writes·(R + 5 ms) + w + 150 ms.
Duration latencyBound(updateShape f, Duration writeDelay, Duration answerDelay);

// The connection-event model: a write is queued `writeDelay` after it starts (and completes
// then), its packet leaves at the first event after that; the module's answer is ready
// `answerTime` later (`eraseTime` more for an erase) and leaves at the first event after that.
struct eventTiming {
  Duration writeDelay{};
  Duration answerTime{};
  Duration eraseTime{};
};
// From `start` (the first write, NVDS_TYPE) to the end of REBOOT's pause, over the events of `g`.
Duration eventBound(updateShape f, const eventGrid& g, TimePoint start, eventTiming t);
// The same in closed form for one fixed interval I and writes that complete when queued, with
// δ = the time from the start to the first event after it and n(x) = ⌊x / I⌋ + 1 (the events from
// one event to the first one more than x after it):
//   T = δ + I·n(A) + I·(1 + n(A)) + I·(1 + n(A + E)) + (pages − 1)·I·(n(20 ms) + n(A + E))
//       + I·(n(20 ms) + n(A)) + (writes − 1)·I·(n(5 ms) + n(A)) + 5 ms + 150 ms
// with A the answer time and E the erase time.
Duration fixedIntervalBound(updateShape f, Duration interval, Duration toFirstEvent, Duration answerTime,
                            Duration eraseTime);

}  // namespace tavo::sim
