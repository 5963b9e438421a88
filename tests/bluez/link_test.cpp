// The BlueZ link and scan against a BlueZ of the test's own on a private bus: what they ask of
// BlueZ, what they make of its answers and signals, and a loss seen at once.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "base/clock.h"
#include "bluez/link.h"
#include "bluez/scan.h"
#include "fake.h"
#include "update/texts.h"

namespace tavo::bluez {
namespace {

using test::fakeBlueZ;
using test::fakeSetup;

struct lines {
  std::mutex mu;
  std::vector<std::string> v;
  LogSink sink() {
    return [this](const std::string& l) {
      std::lock_guard lk(mu);
      v.push_back(l);
    };
  }
  bool has(const std::string& l) {
    std::lock_guard lk(mu);
    return std::ranges::find(v, l) != v.end();
  }
  bool starts(const std::string& head) {
    std::lock_guard lk(mu);
    return std::ranges::any_of(v, [&](const std::string& l) { return l.starts_with(head); });
  }
};

device target() { return device{.Address = test::moduleAddress, .Name = "TAVO S", .OTA = true}; }

class BlueZLink : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bus.up()) GTEST_SKIP() << "no dbus-daemon";
  }
  test::privateBus bus;
};

TEST_F(BlueZLink, OpensWritesWithoutResponseAndClosesOnce) {
  fakeBlueZ fake;
  lines log, events;
  linkOptions o;
  o.facts = [&](const linkFact& f) { log.sink()(linkFactLine(f)); };
  auto link = openBlueZ("hci0", target(), o, log.sink(), events.sink());
  ASSERT_TRUE(link) << link.error().text;
  EXPECT_TRUE(log.has("ATT MTU: 247; GATT write limit: 244; payload: 235"));
  EXPECT_TRUE(log.starts("BlueZ: Device1.Connect — OK ("));
  EXPECT_TRUE(log.has("BlueZ: OTA TX/RX flags [write-without-response] / [notify]"));
  EXPECT_EQ(fake.connects, 1);
  EXPECT_EQ(fake.startNotify, 1);
  EXPECT_EQ(*(*link)->Payload(), 235);

  const std::vector<uint8_t> frame{0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00};
  Result<frameBytes> got = (*link)->Request(frame, "NVDS_TYPE", 10s);
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(*got, frame);
  EXPECT_EQ(fake.lastWriteType(), "command");
  EXPECT_EQ((*link)->Connected(), true);

  lines closing;
  (*link)->Close(closing.sink(), nullptr);
  (*link)->Close(closing.sink(), nullptr);
  EXPECT_EQ(fake.stopNotify, 1);
  EXPECT_EQ(fake.disconnects, 1);
  EXPECT_TRUE(closing.has("BlueZ: освобождение GATT-ресурсов — завершено"));
}

// A loss fails the request that waits for its answer without any of its limit passing.
TEST_F(BlueZLink, ALossFailsTheWaitingRequestAtOnce) {
  for (bool removeService : {false, true}) {
    fakeBlueZ fake;
    fake.answer = [](const std::vector<uint8_t>&) { return std::nullopt; };
    lines log, events;
    auto link = openBlueZ("hci0", target(), {}, log.sink(), events.sink());
    ASSERT_TRUE(link) << link.error().text;
    SteppedClock c;
    ScopedClock use(c);
    const std::vector<uint8_t> frame{0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00};
    auto waiting = std::async(std::launch::async, [&] { return (*link)->Request(frame, "GET_STR_BASE", 5s); });
    while (fake.writes == 0) std::this_thread::sleep_for(1ms);
    if (removeService) fake.removeService();
    else fake.disconnect();
    if (waiting.wait_for(10s) != std::future_status::ready) {
      c.releaseAll();  // the request waits for its limit: the loss did not reach it
      FAIL() << "the request still waits after the loss" << (removeService ? " (service removed)" : "");
    }
    Result<frameBytes> got = waiting.get();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().code, errc::linkLost) << got.error().text;
    EXPECT_EQ(c.now(), TimePoint{} + 1h);  // no time passed
    EXPECT_EQ((*link)->Connected(), false);
    c.releaseAll();
    (*link)->Close(nullptr, nullptr);
    // A link that is gone is not disconnected again; its notifications are not stopped either.
    EXPECT_EQ(fake.stopNotify, 0) << removeService;
    EXPECT_EQ(fake.disconnects, 0) << removeService;
  }
}

TEST_F(BlueZLink, AnAnswerThatDoesNotComeIsUnansweredOnceItsLimitPassed) {
  fakeBlueZ fake;
  fake.answer = [](const std::vector<uint8_t>&) { return std::nullopt; };
  auto link = openBlueZ(
      "hci0", target(), {}, [](const std::string&) {}, nullptr);
  ASSERT_TRUE(link) << link.error().text;
  SteppedClock c;
  ScopedClock use(c);
  const std::vector<uint8_t> frame{0x03, 0x07, 0x00, 0x00, 0x00, 0x01, 0x00};
  auto waiting = std::async(std::launch::async, [&] { return (*link)->Request(frame, "PAGE_ERASE", 10s); });
  while (fake.writes == 0) std::this_thread::sleep_for(1ms);
  // Time moves a second at a time until the request gives up: not before its limit has passed
  // since the write (the request counts it from the write's end, which may come a step later).
  const TimePoint written = c.now();
  int steps = 0;
  while (waiting.wait_for(20ms) != std::future_status::ready && steps < 60) c.advance(1s), ++steps;
  if (waiting.wait_for(0s) != std::future_status::ready) {
    c.releaseAll();
    FAIL() << "the request still waits a minute after its write";
  }
  EXPECT_GE(c.now() - written, 10s);
  Result<frameBytes> got = waiting.get();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().code, errc::unanswered) << got.error().text;
  EXPECT_EQ((*link)->Connected(), true);
  c.releaseAll();
}

TEST_F(BlueZLink, OpenRefusals) {
  struct row {
    fakeSetup setup;
    errc code;
    std::string text;
  };
  const row rows[] = {
      {{.powered = false},
       errc::unreachable,
       "адаптер Bluetooth hci0 выключен: включите его (bluetoothctl power on) и повторите"},
      {{.otaService = false},
       errc::notFound,
       "OTA service 02f00000-0000-0000-0000-00000000fe00 не найден (всего GATT services: 1)"},
      {{.txFlag = "write"},
       errc::unknown,
       "OTA TX/RX flags: [write] / [notify]; требуются write-without-response и notify"},
      {{.mtu = 12}, errc::invalidInput, "недопустимый ATT MTU 12"},
  };
  for (const row& r : rows) {
    fakeBlueZ fake(r.setup);
    lines log;
    auto link = openBlueZ("hci0", target(), {}, log.sink(), nullptr);
    ASSERT_FALSE(link) << r.text;
    EXPECT_EQ(link.error().text, r.text);
    EXPECT_EQ(link.error().code, r.code) << r.text;
    EXPECT_TRUE(log.has("BlueZ: ошибка инициализации: " + r.text));
    // What the failed open connected it also disconnected.
    EXPECT_EQ(fake.disconnects, fake.connects.load()) << r.text;
  }
  // Without bluetoothd on the bus: the bench is told so.
  auto none = openBlueZ(
      "hci0", target(), {}, [](const std::string&) {}, nullptr);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, errc::unreachable) << none.error().text;
}

// A scan lists the devices heard in it: the module's object, present from before, counts once an
// advertisement sets its RSSI again.
TEST_F(BlueZLink, AScanListsWhatItHeard) {
  fakeBlueZ fake;
  ManualClock c;
  ScopedClock use(c);
  lines log;
  scanResult quiet = scanBlueZ("hci0", 1s, log.sink());
  EXPECT_FALSE(quiet.err);
  EXPECT_TRUE(quiet.devices.empty());
  EXPECT_EQ(fake.discoveries, 1);
  EXPECT_TRUE(log.has("BlueZ: InterfacesAdded=0; PropertiesChanged=0; unique devices=0"));
}

TEST_F(BlueZLink, AScanListsADeviceHeardInIt) {
  fakeBlueZ fake({.heardOnDiscovery = true});
  ManualClock c;
  ScopedClock use(c);
  lines log;
  scanResult r = scanBlueZ("hci0", 1s, log.sink());
  EXPECT_FALSE(r.err);
  ASSERT_EQ(r.devices.size(), 1u);  // not the module BlueZ knew from before and did not hear
  EXPECT_EQ(r.devices[0].Label(), "[OTA] TAVO S | C8:47:8C:1A:2B:3D | -61 dBm");
  EXPECT_EQ(r.devices[0].AddressType, addressRandom);
  EXPECT_TRUE(log.has("BlueZ: InterfacesAdded=1; PropertiesChanged=0; unique devices=1"));
  EXPECT_TRUE(log.starts("BlueZ: Adapter1.StartDiscovery — OK ("));
  EXPECT_TRUE(log.starts("BlueZ: Adapter1.StopDiscovery — OK ("));
}

TEST_F(BlueZLink, AScanOnAnAdapterThatIsOffOrMissing) {
  fakeBlueZ fake({.powered = false});
  ManualClock c;
  ScopedClock use(c);
  scanResult off = scanBlueZ("hci0", 1s, [](const std::string&) {});
  ASSERT_TRUE(off.err);
  EXPECT_EQ(off.err->code, errc::unreachable);
  EXPECT_EQ(fake.discoveries, 0);
  scanResult missing = scanBlueZ("hci1", 1s, [](const std::string&) {});
  ASSERT_TRUE(missing.err);
  EXPECT_EQ(missing.err->text, "адаптер Bluetooth hci1 не найден (bluetoothctl list)");
}

}  // namespace
}  // namespace tavo::bluez
