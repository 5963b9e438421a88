// The adapter's one radio: the air time of a connection event, an event moved to its link's next
// interval when another link's event holds the air, and the anchor a new link is given.

#include <gtest/gtest.h>

#include <memory>

#include "sim/ble/state.h"
#include "sim/ble/timing.h"

namespace tavo::sim {
namespace radio_cases {

constexpr TimePoint t0 = TimePoint{} + 10s;
const linkParameters base{.interval = {}, .latency = 0, .timeout = 4s};
const intervalStep every30[] = {{30ms}};

TEST(radio, EventAirTime) {
  struct airCase {
    size_t value;
    int phy;
    Duration air;
  } cases[] = {
      // A data frame at ATT MTU 247: one 251-byte packet (2088 µs), T_IFS, the empty answer (80 µs).
      {244, 1, 2318us},
      // A 7-byte answer: 14 bytes of payload.
      {7, 1, (10 + 14) * 8us + 150us + 80us},
      // One byte more than a packet holds: a second exchange in the same event.
      {245, 1, 2318us + 150us + (10 + 1) * 8us + 150us + 80us},
      // LE 2M: 4 µs a byte and a 2-byte preamble.
      {244, 2, (11 + 251) * 4us + 150us + 11 * 4us},
      // LE Coded, S=8: 376 µs of preamble, access address, CI and TERM1, then 64 µs a byte of
      // header, payload and CRC, and TERM2's 24 µs; an empty packet is 720 µs.
      {244, 3, 720us + 251 * 64us + 150us + 720us},
      {7, 3, 720us + 14 * 64us + 150us + 720us},
      {245, 3, 720us + 251 * 64us + 150us + 720us + 150us + 720us + 1 * 64us + 150us + 720us},
  };
  for (const airCase& c : cases) EXPECT_EQ(eventAirTime(c.value, c.phy), c.air) << c.value << " on PHY " << c.phy;
  EXPECT_EQ(fullEventAirTime(1), 2318us);
  EXPECT_EQ(fullEventAirTime(2), 1242us);
  EXPECT_EQ(fullEventAirTime(3), 17654us);
}

// The packet times the Bluetooth core publishes as the limits of the data length (an encrypted
// PDU's payload adds a 4-byte MIC): 27 + 4 bytes take 328 µs on LE 1M and 2704 µs on LE Coded,
// 251 + 4 bytes 2120 µs on LE 1M and 17040 µs on LE Coded (the HCI's 0x0148..0x4290 µs); on LE 2M
// the same 255 bytes take 1064 µs.
TEST(radio, PacketAirTimeAtThePublishedLimits) {
  struct packetCase {
    size_t payload;
    int phy;
    Duration air;
  } cases[] = {
      {0, 1, 80us},     {0, 2, 44us},     {0, 3, 720us},     {31, 1, 328us},   {31, 3, 2704us},
      {255, 1, 2120us}, {255, 2, 1064us}, {255, 3, 17040us}, {251, 1, 2088us}, {251, 3, 16784us},
  };
  for (const packetCase& c : cases)
    EXPECT_EQ(packetAirTime(c.payload, c.phy), c.air) << c.payload << " on PHY " << c.phy;
}

struct twoLinks : ::testing::Test {
  ManualClock clk{t0 - 1s};
  ScopedClock use{clk};
  worldState w;
  std::shared_ptr<peripheral> a = link(), b = link();

  std::shared_ptr<peripheral> link() {
    auto p = std::make_shared<peripheral>();
    p->plan.connectionEvents = true;
    p->plan.intervals = {{30ms}};
    p->plan.phase = {};
    w.devices.push_back(p);
    return p;
  }
};

TEST_F(twoLinks, AnEventThatWouldOverlapMovesToItsLinksNextInterval) {
  a->link.grid = eventGrid(t0, every30, base);
  b->link.grid = eventGrid(t0 + 1250us, every30, base);  // inside a full event of a's
  EXPECT_EQ(sendAt(w, *a, t0 - 1ms, 244), t0);
  EXPECT_EQ(sendAt(w, *b, t0 - 1ms, 244), t0 + 30ms + 1250us) << "a's event still holds the air";
  EXPECT_EQ(sendAt(w, *a, t0 - 1ms, 7), t0) << "a link's own event is no obstacle";
  // A short event of a's leaves room for b's.
  EXPECT_EQ(sendAt(w, *a, t0 + 50ms, 7), t0 + 60ms);
  EXPECT_EQ(sendAt(w, *b, t0 + 50ms, 244), t0 + 61250us);
  // What is past is forgotten.
  clk.advance(2s);
  EXPECT_EQ(sendAt(w, *b, t0 + 1s, 7), t0 + 1021250us);
  EXPECT_EQ(w.air.size(), 1u);
}

TEST_F(twoLinks, ANewLinksAnchorKeepsClearOfTheOpenLinks) {
  a->link.grid = eventGrid(t0, every30, base);
  a->link.open = true;
  startLink(std::shared_ptr<worldState>(&w, [](worldState*) {}), b, t0);
  // The least multiple of 1.25 ms clear of a full event and its space (2318 + 150 µs) each side.
  EXPECT_EQ(b->link.grid.after(t0 - 1ns), t0 + 2500us);
  // Once a's link is closed its events no longer count.
  a->link.open = false;
  startLink(std::shared_ptr<worldState>(&w, [](worldState*) {}), b, t0);
  EXPECT_EQ(b->link.grid.after(t0 - 1ns), t0);
}

}  // namespace radio_cases
}  // namespace tavo::sim
