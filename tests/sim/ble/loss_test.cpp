// A scanner's link lost in the middle of an update, as the program meets it through the Windows
// Runtime classes: ConnectionStatusChanged and ConnectionStatus, the session's status, connection
// attempts while the scanner is away and once it is back, its advertisements, and its module,
// which keeps (or, restarted, moves) its flash.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include "base/format.h"
#include "ota/frames.h"
#include "sim/ble/world.h"
#include "sim/rt/gtest.h"
#include "winrt/async.h"
#include "winrt/buffer.h"
#include "winrt/delegate.h"
#include "winrt/iid.h"
#include "winrt/runtime.h"

namespace tavo::sim {
namespace {

namespace GS = abi::GattCommunicationStatus;
namespace CS = abi::BluetoothConnectionStatus;
namespace C = slot::IGattCharacteristic;
using bytes = std::vector<uint8_t>;

constexpr uint64_t address = 0xC8478C1A2B3C;
constexpr uint32_t base = 0x00010000;
constexpr Duration latency = 5ms;  // from a write to its answer, with the module's 2 ms

gattPlan scanner(std::vector<linkLoss> losses = {}) {
  gattPlan g;
  g.address = address;
  g.losses = std::move(losses);
  g.latency = latency - 2ms;
  return g;
}
bleScenario world(gattPlan g) {
  bleScenario s;
  s.devices.push_back(std::move(g));
  s.watcher.adverts.push_back({.every = 100ms, .address = address, .name = "TAVO S"});
  return s;
}

// What the program holds of one connection to the scanner, as far as it got.
struct link {
  comRef dev, session, tx, rx, valueHandler, statusHandler;
  int64_t valueToken = 0, statusToken = 0;
  int32_t services = -1;  // the services query's status
};

class linkLossTest : public simTest {
 protected:
  const TimePoint t0 = clock().now();
  std::mutex mu;
  std::vector<bytes> inbox;                            // notifications of RX
  std::vector<std::pair<Duration, int32_t>> statuses;  // ConnectionStatusChanged: when, and what the sender read
  std::vector<Duration> adverts;                       // the scanner's advertisements, when
  Duration since() { return clock().now() - t0; }

  // The program's road to a connection: device, session, services, characteristics, Notify.
  link connect(bool enableNotify = true) {
    link l;
    Result<comRef> statics = factory("Windows.Devices.Bluetooth.BluetoothLEDevice", iid::IBluetoothLEDeviceStatics);
    Result<comRef> dev = async<comRef, uint64_t>(
        statics->get(), slot::IBluetoothLEDeviceStatics::FromBluetoothAddressAsync, 20s, address);
    EXPECT_TRUE(dev && *dev) << "Windows knows the scanner, in range or not";
    if (!dev || !*dev) return l;
    l.dev = std::move(*dev);
    Result<comRef> h = newSenderDelegate(
        [this](com sender, com args) {
          EXPECT_FALSE(args);
          Result<int32_t> s = sender.get<int32_t>(slot::IBluetoothLEDevice::get_ConnectionStatus);
          std::lock_guard lk(mu);
          statuses.emplace_back(since(), s.value_or(-1));
        },
        eventIIDs().leDeviceEventIID);
    l.statusHandler = std::move(*h);
    Result<int64_t> token =
        l.dev->get<int64_t, void*>(slot::IBluetoothLEDevice::add_ConnectionStatusChanged, l.statusHandler.raw());
    EXPECT_TRUE(token);
    l.statusToken = token.value_or(0);

    Result<comRef> id =
        (*l.dev->query(iid::IBluetoothLEDevice4))->getRef(slot::IBluetoothLEDevice4::get_BluetoothDeviceId);
    Result<comRef> sessions =
        factory("Windows.Devices.Bluetooth.GenericAttributeProfile.GattSession", iid::IGattSessionStatics);
    Result<comRef> session =
        async<comRef, void*>(sessions->get(), slot::IGattSessionStatics::FromDeviceIdAsync, 20s, id->raw());
    EXPECT_TRUE(session && *session);
    if (!session || !*session) return l;
    l.session = std::move(*session);

    Result<comRef> result = async<comRef, int32_t>(l.dev->query(iid::IBluetoothLEDevice3)->get(),
                                                   slot::IBluetoothLEDevice3::GetGattServicesWithCacheModeAsync, 25s,
                                                   abi::BluetoothCacheMode::Uncached);
    l.services = (*result)->get<int32_t>(slot::IGattDeviceServicesResult::get_Status).value_or(-1);
    if (l.services != GS::Success) return l;
    comRef service = find(*(*result)->getRef(slot::IGattDeviceServicesResult::get_Services),
                          slot::IGattDeviceService::get_Uuid, otaServiceUUID);
    Result<comRef> chars = async<comRef, int32_t>(service->query(iid::IGattDeviceService3)->get(),
                                                  slot::IGattDeviceService3::GetCharacteristicsWithCacheModeAsync, 25s,
                                                  abi::BluetoothCacheMode::Uncached);
    EXPECT_EQ((*chars)->get<int32_t>(slot::IGattCharacteristicsResult::get_Status), GS::Success);
    comRef list = std::move(*(*chars)->getRef(slot::IGattCharacteristicsResult::get_Characteristics));
    l.tx = find(list, C::get_Uuid, otaTXUUID);
    l.rx = find(list, C::get_Uuid, otaRXUUID);
    service->close();

    l.valueHandler = std::move(*newDelegate(
        [this](com args) {
          Result<comRef> value = args.getRef(slot::IGattValueChangedEventArgs::get_CharacteristicValue);
          Result<bytes> b = readBuffer(value->get());
          std::lock_guard lk(mu);
          inbox.push_back(b.value_or(bytes{}));
        },
        eventIIDs().valueChangedIID));
    l.valueToken = *l.rx->get<int64_t, void*>(C::add_ValueChanged, l.valueHandler.raw());
    if (enableNotify) {
      EXPECT_EQ(notify(l), GS::Success);
    }
    return l;
  }
  static comRef find(const comRef& list, int uuidSlot, const guid& uuid) {
    const uint32_t n = list->get<uint32_t>(slot::IVectorView::get_Size).value_or(0);
    for (uint32_t i = 0; i < n; ++i) {
      Result<comRef> item = list->getRef<uint32_t>(slot::IVectorView::GetAt, i);
      if (item && (*item)->get<guid>(uuidSlot) == uuid) return std::move(*item);
    }
    ADD_FAILURE() << "no " << uuid.String();
    return comRef();
  }
  static int32_t notify(const link& l) {
    return async<int32_t, int32_t>(l.rx.get(), C::WriteClientCharacteristicConfigurationDescriptorAsync, 15s,
                                   abi::GattClientCharacteristicConfigurationDescriptorValue::Notify)
        .value_or(-1);
  }
  void close(link& l) {
    if (l.rx) {
      EXPECT_TRUE(l.rx->invoke<int64_t>(C::remove_ValueChanged, l.valueToken));
    }
    if (l.dev) {
      EXPECT_TRUE(l.dev->invoke<int64_t>(slot::IBluetoothLEDevice::remove_ConnectionStatusChanged, l.statusToken));
    }
    l.tx.reset();
    l.rx.reset();
    if (l.session) l.session->close();
    if (l.dev) l.dev->close();
    l = link();
  }

  // A frame written to TX and its answer, if one comes within 100 ms.
  std::optional<bytes> request(const link& l, std::span<const uint8_t> frame) {
    {
      std::lock_guard lk(mu);
      inbox.clear();
    }
    Result<comRef> buffers = factory("Windows.Storage.Streams.Buffer", iid::IBufferFactory);
    Result<comRef> buffer = makeBuffer(buffers->get(), frame);
    const Result<int32_t> written = async<int32_t, void*, int32_t>(
        l.tx.get(), C::WriteValueWithOptionAsync, 1s, buffer->raw(), abi::GattWriteOption::WriteWithoutResponse);
    EXPECT_EQ(written, GS::Success) << "Windows queues a write without response, link or not";
    for (const TimePoint end = clock().now() + 100ms; clock().now() < end; clock().sleepFor(1ms)) {
      std::lock_guard lk(mu);
      if (!inbox.empty()) return inbox.front();
    }
    return std::nullopt;
  }
  int32_t connectionStatus(const link& l) {
    return l.dev->get<int32_t>(slot::IBluetoothLEDevice::get_ConnectionStatus).value_or(-1);
  }
  int32_t sessionStatus(const link& l) {
    return l.session->get<int32_t>(slot::IGattSession::get_SessionStatus).value_or(-1);
  }
  void forget() {  // what an earlier case heard
    std::lock_guard lk(mu);
    adverts.clear();
    statuses.clear();
  }
  size_t notifications() {
    std::lock_guard lk(mu);
    return inbox.size();
  }
  std::vector<std::pair<Duration, int32_t>> heard() {
    std::lock_guard lk(mu);
    return statuses;
  }

  // Runs body in the Windows Runtime; every object it made must be gone when it returns.
  void rt(const std::function<void()>& body) {
    ASSERT_TRUE(withRT([&] {
      body();
      return ok();
    }));
  }
};

const bytes nvdsAnswer{0x01, 0x02, 0x03, 0x04};
bytes baseAnswer(uint32_t b) {
  return {0x01, 0, 0, 0, uint8_t(b), uint8_t(b >> 8), uint8_t(b >> 16), uint8_t(b >> 24)};
}
bytes done(uint8_t op) { return {op, moduleDone}; }
const bytes block(235, 0x5A);

// The frame the module answers third is lost: the module erased the page, the link went down with
// its answer. Windows says so, and says when it comes back with a new connection.
TEST_F(linkLossTest, LossAndReturnAreRaisedAndReadTheSame) {
  bleWorld w(world(scanner({{.afterAnswers = 2, .backAfter = 3s}})));
  rt([&] {
    link l = connect();
    ASSERT_EQ(l.services, GS::Success);
    EXPECT_EQ(connectionStatus(l), CS::Connected);
    EXPECT_EQ(sessionStatus(l), abi::GattSessionStatus::Active);
    EXPECT_EQ(request(l, nvdsTypeFrame), nvdsAnswer);
    EXPECT_EQ(request(l, getStrBaseFrame), baseAnswer(base));
    EXPECT_TRUE(heard().empty());
    const Duration sent = since();
    EXPECT_EQ(request(l, pageEraseFrame(base)), std::nullopt);
    EXPECT_EQ(w.module(address).erasedPages(), 1) << "the frame reached the module";
    ASSERT_EQ(heard().size(), 1u);
    EXPECT_EQ(heard()[0], std::pair(sent + latency, CS::Disconnected)) << "when the answer would have left";
    EXPECT_EQ(connectionStatus(l), CS::Disconnected);
    EXPECT_EQ(sessionStatus(l), abi::GattSessionStatus::Closed);
    // The old connection's TX reaches nothing.
    const size_t frames = w.module(address).frames().size();
    EXPECT_EQ(request(l, nvdsTypeFrame), std::nullopt);
    EXPECT_EQ(w.module(address).frames().size(), frames);
    EXPECT_EQ(w.liveSubscriptions(), 2) << "ValueChanged and ConnectionStatusChanged stay until removed";

    clock().sleepFor(3s);
    link again = connect(false);
    ASSERT_EQ(again.services, GS::Success);
    clock().sleepFor(1ms);
    // Both device objects hear that the link is up; the old session stays closed.
    ASSERT_EQ(heard().size(), 3u);
    EXPECT_EQ(heard()[1].second, CS::Connected);
    EXPECT_EQ(heard()[2].second, CS::Connected);
    EXPECT_EQ(connectionStatus(again), CS::Connected);
    EXPECT_EQ(connectionStatus(l), CS::Connected);
    EXPECT_EQ(sessionStatus(again), abi::GattSessionStatus::Active);
    EXPECT_EQ(sessionStatus(l), abi::GattSessionStatus::Closed);
    EXPECT_EQ(request(again, nvdsTypeFrame), std::nullopt) << "Notify went with the lost link";
    EXPECT_EQ(notify(again), GS::Success);
    EXPECT_EQ(request(again, nvdsTypeFrame), nvdsAnswer);
    EXPECT_EQ(notifications(), 1u) << "the old RX hears nothing of the new connection";
    EXPECT_EQ(request(l, nvdsTypeFrame), std::nullopt) << "the old connection's objects are dead";
    EXPECT_EQ(notify(l), GS::Unreachable);
    close(l);
    close(again);
  });
  EXPECT_EQ(w.liveSubscriptions(), 0);
  EXPECT_EQ(w.errors(), std::vector<std::string>{});
}

// While the scanner is away it is silent and unreachable; once back (if ever) it advertises and
// connects again, and the module kept its flash: the page erased before the loss, the block whose
// answer was lost, and its base, unless it restarted.
TEST_F(linkLossTest, AwayBackOrGone) {
  struct lossCase {
    const char* name;
    linkLoss loss;
    uint32_t baseAfter;  // 0: never back
  } cases[] = {
      {"back", {.afterAnswers = 3, .backAfter = 3s}, base},
      {"back restarted", {.afterAnswers = 3, .backAfter = 3s, .moduleRestarts = true}, base + moduleRestartStep},
      {"back late", {.afterAnswers = 3, .backAfter = 50s}, base},
      {"gone", {.afterAnswers = 3, .backAfter = neverCompletes}, 0},
  };
  for (const lossCase& c : cases) {
    SCOPED_TRACE(c.name);
    forget();
    bleWorld w(world(scanner({c.loss})));
    rt([&] {
      Result<comRef> watcher = activate("Windows.Devices.Bluetooth.Advertisement.BluetoothLEAdvertisementWatcher",
                                        iid::IBluetoothLEAdvertisementWatcher);
      comRef onAdvert = std::move(*newDelegate(
          [this](com args) {
            if (args.get<uint64_t>(slot::IBluetoothLEAdvertisementReceivedEventArgs::get_BluetoothAddress) != address)
              return;
            std::lock_guard lk(mu);
            adverts.push_back(since());
          },
          eventIIDs().watcherReceivedIID));
      const int64_t token =
          *(*watcher)->get<int64_t, void*>(slot::IBluetoothLEAdvertisementWatcher::add_Received, onAdvert.raw());
      ASSERT_TRUE((*watcher)->invoke(slot::IBluetoothLEAdvertisementWatcher::Start));

      link l = connect();
      ASSERT_EQ(l.services, GS::Success);
      request(l, nvdsTypeFrame);
      request(l, getStrBaseFrame);
      request(l, pageEraseFrame(base));
      const Duration sent = since();
      EXPECT_EQ(request(l, writeDataFrame(base, block)), std::nullopt);
      const Duration lost = sent + latency;
      close(l);

      // Away: the lookup still finds the device Windows knows, its session comes, its services
      // do not.
      clock().sleepFor(1s);
      link away = connect();
      EXPECT_EQ(away.services, GS::Unreachable);
      EXPECT_EQ(connectionStatus(away), CS::Disconnected);
      EXPECT_EQ(sessionStatus(away), abi::GattSessionStatus::Closed);
      close(away);

      const Duration back = c.baseAfter ? lost + c.loss.backAfter : since() + 60s;
      clock().sleepUntil(t0 + back + 150ms);  // one advertising interval and a little
      link again = connect();
      {
        std::lock_guard lk(mu);
        for (Duration at : adverts) EXPECT_TRUE(at <= lost || at >= back) << "advertised away, at " << at;
        EXPECT_EQ(adverts.back() >= back, c.baseAfter != 0) << "advertises once back";
      }
      if (c.baseAfter == 0) {
        EXPECT_EQ(again.services, GS::Unreachable);
      } else {
        ASSERT_EQ(again.services, GS::Success);
        EXPECT_EQ(request(again, getStrBaseFrame), baseAnswer(c.baseAfter));
        // The block whose answer was lost is in flash, and cannot be written again before an erase.
        EXPECT_EQ(w.module(address).readFlash(base, 235), block);
        EXPECT_EQ(request(again, writeDataFrame(base, block)), (bytes{opWriteData, moduleRefused}));
        EXPECT_EQ(w.module(address).errors(),
                  std::vector<std::string>{fmt("write into a page not erased: 0x%08X", base)});
        // What follows it goes on into the page erased before the loss.
        EXPECT_EQ(request(again, writeDataFrame(base + 235, block)), done(opWriteData));
      }
      close(again);
      ASSERT_TRUE((*watcher)->invoke<int64_t>(slot::IBluetoothLEAdvertisementWatcher::remove_Received, token));
      (*watcher)->invoke(slot::IBluetoothLEAdvertisementWatcher::Stop);
    });
    EXPECT_EQ(w.liveSubscriptions(), 0);
  }
}

// A connection after the return is a new one: its connection events start with its session and
// the ATT MTU is exchanged again, while what the lost connection had planned never happens.
TEST_F(linkLossTest, AReturnConnectsAfresh) {
  gattPlan g = scanner({{.afterAnswers = 1, .backAfter = 3s}});
  g.connectionEvents = true;
  g.intervals = {{30ms}};
  g.mtuExchange = 200ms;
  bleWorld w(world(std::move(g)));
  rt([&] {
    link l = connect();
    ASSERT_EQ(l.services, GS::Success);
    const auto mtu = [](const link& c) { return c.session->get<uint16_t>(slot::IGattSession::get_MaxPduSize); };
    EXPECT_EQ(mtu(l), 23);
    request(l, nvdsTypeFrame);
    EXPECT_EQ(request(l, nvdsTypeFrame), std::nullopt);
    clock().sleepFor(210ms);  // past the first connection event from 200 ms on
    EXPECT_EQ(mtu(l), 23) << "the lost connection's exchange never happened";
    close(l);
    clock().sleepFor(3s);
    const TimePoint back = clock().now();
    link again = connect();
    ASSERT_EQ(again.services, GS::Success);
    EXPECT_EQ(w.connectionEvents(address).after(back - 1ns), back) << "the events start with the session";
    EXPECT_EQ(mtu(again), 23);
    clock().sleepFor(210ms);
    EXPECT_EQ(mtu(again), 247);
    EXPECT_EQ(request(again, nvdsTypeFrame), nvdsAnswer);
    close(again);
  });
}

// The link's other ways down tell ConnectionStatusChanged too: a drop after some answers, the
// module's restart after REBOOT once the supervision time-out passed, a link found down.
TEST_F(linkLossTest, EveryWayDownIsRaised) {
  struct downCase {
    const char* name;
    std::function<void(gattPlan&)> edit;
    std::function<Duration(const link&)> run;  // when the link goes down
  } cases[] = {
      {"drop after answers", [](gattPlan& g) { g.dropAfterAnswers = 2; },
       [&](const link& l) {
         request(l, nvdsTypeFrame);
         const Duration sent = since();
         EXPECT_TRUE(request(l, getStrBaseFrame)) << "the last answer arrives";
         return sent + latency;
       }},
      {"restart after REBOOT", [](gattPlan& g) { g.rebootDrop = 4s; },
       [&](const link& l) {
         const Duration sent = since();
         request(l, rebootFrame(0, 0));
         clock().sleepFor(4s);
         return sent + 4s;
       }},
      {"found down", [](gattPlan& g) { g.downAtFirstStatusRead = true; },
       [&](const link& l) {
         const Duration read = since();
         EXPECT_EQ(connectionStatus(l), CS::Disconnected);
         clock().sleepFor(1ms);
         return read;
       }},
  };
  for (const downCase& c : cases) {
    SCOPED_TRACE(c.name);
    forget();
    gattPlan g = scanner();
    c.edit(g);
    bleWorld w(world(std::move(g)));
    rt([&] {
      link l = connect();
      ASSERT_EQ(l.services, GS::Success);
      const Duration down = c.run(l);
      ASSERT_EQ(heard().size(), 1u);
      EXPECT_EQ(heard()[0], std::pair(down, CS::Disconnected));
      EXPECT_EQ(connectionStatus(l), CS::Disconnected);
      close(l);
    });
  }
}

// Answers count over the scanner's whole life, across its connections: each loss takes the
// answer it names, whatever connection carries it.
TEST_F(linkLossTest, LossesCountAnswersOverTheScannersLife) {
  bleWorld w(world(scanner({{.afterAnswers = 1, .backAfter = 1s}, {.afterAnswers = 3, .backAfter = 1s}})));
  rt([&] {
    std::vector<std::vector<bool>> answered;  // per connection, until one is lost (three at most)
    for (int connection = 0; connection < 3; ++connection) {
      link l = connect();
      ASSERT_EQ(l.services, GS::Success) << connection;
      answered.emplace_back();
      while (answered.back().size() < 3 && answered.back().emplace_back(request(l, nvdsTypeFrame).has_value())) {
      }
      close(l);
      clock().sleepFor(1s + 10ms);
    }
    EXPECT_EQ(answered, (std::vector<std::vector<bool>>{{true, false}, {true, false}, {true, true, true}}));
    EXPECT_EQ(w.module(address).frames().size(), 7u) << "every frame reached the module";
  });
}

// Windows keeps the connection of a session that maintains it: when the scanner is back after a
// loss, Windows connects it again by itself and holds it, so that it does not advertise; the
// session's objects work again, but the module's notifications are off until Notify is written
// again. Once the session lets the connection go, the scanner is disconnected and advertises.
TEST_F(linkLossTest, AMaintainedSessionIsConnectedAgainByWindows) {
  bleWorld w(world(scanner({{.afterAnswers = 2, .backAfter = 3s}})));
  rt([&] {
    comRef watcher = std::move(*activate("Windows.Devices.Bluetooth.Advertisement.BluetoothLEAdvertisementWatcher",
                                         iid::IBluetoothLEAdvertisementWatcher));
    comRef onAdvert = std::move(*newDelegate(
        [this](com args) {
          if (args.get<uint64_t>(slot::IBluetoothLEAdvertisementReceivedEventArgs::get_BluetoothAddress) != address)
            return;
          std::lock_guard lk(mu);
          adverts.push_back(since());
        },
        eventIIDs().watcherReceivedIID));
    const int64_t token =
        *watcher->get<int64_t, void*>(slot::IBluetoothLEAdvertisementWatcher::add_Received, onAdvert.raw());
    ASSERT_TRUE(watcher->invoke(slot::IBluetoothLEAdvertisementWatcher::Start));
    const auto advertisedBetween = [&](Duration from, Duration to) {
      std::lock_guard lk(mu);
      return std::ranges::any_of(adverts, [&](Duration at) { return at > from && at < to; });
    };

    link l = connect();
    ASSERT_EQ(l.services, GS::Success);
    ASSERT_TRUE(l.session->invoke<uint8_t>(slot::IGattSession::put_MaintainConnection, 1));
    request(l, nvdsTypeFrame);
    request(l, getStrBaseFrame);
    const Duration sent = since();
    EXPECT_EQ(request(l, pageEraseFrame(base)), std::nullopt);
    const Duration back = sent + latency + 3s;
    clock().sleepUntil(t0 + back + 1s);
    ASSERT_EQ(heard().size(), 2u);
    EXPECT_EQ(heard()[1], std::pair(back, CS::Connected)) << "Windows connected it again when it was back";
    EXPECT_EQ(connectionStatus(l), CS::Connected);
    EXPECT_EQ(sessionStatus(l), abi::GattSessionStatus::Active);
    EXPECT_FALSE(advertisedBetween(sent, back + 1s)) << "held connected, the scanner does not advertise";
    EXPECT_EQ(request(l, nvdsTypeFrame), std::nullopt) << "the new connection has Notify off";
    EXPECT_EQ(notify(l), GS::Success) << "the session's characteristics work again";
    EXPECT_EQ(request(l, nvdsTypeFrame), nvdsAnswer);

    const Duration released = since();
    ASSERT_TRUE(l.session->invoke<uint8_t>(slot::IGattSession::put_MaintainConnection, 0));
    ASSERT_EQ(heard().size(), 3u);
    EXPECT_EQ(heard()[2], std::pair(released, CS::Disconnected));
    clock().sleepFor(1s);
    EXPECT_TRUE(advertisedBetween(released, since())) << "let go, it advertises again";
    close(l);
    ASSERT_TRUE(watcher->invoke<int64_t>(slot::IBluetoothLEAdvertisementWatcher::remove_Received, token));
    watcher->invoke(slot::IBluetoothLEAdvertisementWatcher::Stop);
  });
  EXPECT_EQ(w.liveSubscriptions(), 0);
  EXPECT_EQ(w.errors(), std::vector<std::string>{});
}

// Windows raises the session's SessionStatusChanged from threads of its own: by the time a handler
// runs, the session may be Active again (Windows connected it for MaintainConnection), while the
// event's arguments still carry the Closed it was raised for.
TEST_F(linkLossTest, TheSessionsEventCarriesItsOwnStatus) {
  bleWorld w(world(scanner({{.afterAnswers = 0, .backAfter = 100ms, .heardAfter = 500ms}})));
  rt([&] {
    link l = connect();
    ASSERT_EQ(l.services, GS::Success);
    ASSERT_TRUE(l.session->invoke<uint8_t>(slot::IGattSession::put_MaintainConnection, 1));
    struct told {
      Duration at;
      int32_t own, sender;  // the event's status, and what the session read then
    };
    std::vector<told> events;
    comRef handler = std::move(*newSenderDelegate(
        [&](com sender, com args) {
          const int32_t own = args.get<int32_t>(slot::IGattSessionStatusChangedEventArgs::get_Status).value_or(-1);
          const int32_t now = sender.get<int32_t>(slot::IGattSession::get_SessionStatus).value_or(-1);
          std::lock_guard lk(mu);
          events.push_back({since(), own, now});
        },
        eventIIDs().sessionStatusIID));
    const int64_t token = *l.session->get<int64_t, void*>(slot::IGattSession::add_SessionStatusChanged, handler.raw());
    const Duration sent = since();
    EXPECT_EQ(request(l, nvdsTypeFrame), std::nullopt);
    clock().sleepUntil(t0 + sent + 1s);
    namespace SS = abi::GattSessionStatus;
    {
      std::lock_guard lk(mu);
      ASSERT_EQ(events.size(), 2u);
      EXPECT_EQ(events[0].at, sent + latency + 500ms);
      EXPECT_EQ(events[0].own, SS::Closed);
      EXPECT_EQ(events[0].sender, SS::Active) << "the session is back by the time the handler runs";
      EXPECT_EQ(events[1].own, SS::Active);
    }
    ASSERT_EQ(heard().size(), 2u);
    EXPECT_EQ(heard()[0].second, CS::Connected) << "the device's event carries nothing: it reads the device now";
    EXPECT_TRUE(l.session->invoke<int64_t>(slot::IGattSession::remove_SessionStatusChanged, token));
    close(l);
  });
  EXPECT_EQ(w.liveSubscriptions(), 0);
}

// A PC that has just started finds by its address only what some scan received since: the scanner
// once a watcher heard it, a device that never advertised not at all.
TEST_F(linkLossTest, AFreshlyStartedPCFindsOnlyWhatAScanSaw) {
  bleScenario s = world(scanner());
  s.freshBoot = true;
  s.watcher.adverts.front().at = 100ms;
  gattPlan silent = scanner();
  silent.address = address + 1;
  s.devices.push_back(silent);
  bleWorld w(std::move(s));
  rt([&] {
    Result<comRef> statics = factory("Windows.Devices.Bluetooth.BluetoothLEDevice", iid::IBluetoothLEDeviceStatics);
    const auto lookup = [&](uint64_t a) {
      Result<comRef> dev =
          async<comRef, uint64_t>(statics->get(), slot::IBluetoothLEDeviceStatics::FromBluetoothAddressAsync, 20s, a);
      EXPECT_TRUE(dev);
      return dev && *dev;
    };
    EXPECT_FALSE(lookup(address));
    EXPECT_FALSE(lookup(address + 1));
    // The scanner's first advertisement comes 100 ms after a watcher starts.
    const auto scan = [](Duration d) {
      comRef watcher = std::move(*activate("Windows.Devices.Bluetooth.Advertisement.BluetoothLEAdvertisementWatcher",
                                           iid::IBluetoothLEAdvertisementWatcher));
      ASSERT_TRUE(watcher->invoke(slot::IBluetoothLEAdvertisementWatcher::Start));
      clock().sleepFor(d);
      watcher->invoke(slot::IBluetoothLEAdvertisementWatcher::Stop);
    };
    scan(50ms);
    EXPECT_FALSE(lookup(address)) << "nothing received yet";
    scan(150ms);
    EXPECT_TRUE(lookup(address)) << "received by a watcher without a handler of the program";
    EXPECT_FALSE(lookup(address + 1)) << "it never advertised";
  });
}

// The handler must be of the event's delegate type, and a device closed with its subscription
// still in place is the program's fault.
TEST_F(linkLossTest, SubscriptionsAreCheckedAndCounted) {
  bleWorld w(world(scanner()));
  rt([&] {
    Result<comRef> statics = factory("Windows.Devices.Bluetooth.BluetoothLEDevice", iid::IBluetoothLEDeviceStatics);
    comRef dev = std::move(*async<comRef, uint64_t>(
        statics->get(), slot::IBluetoothLEDeviceStatics::FromBluetoothAddressAsync, 20s, address));
    comRef wrong = std::move(*newDelegate([](com) {}, eventIIDs().valueChangedIID));
    const Result<int64_t> refused =
        dev->get<int64_t, void*>(slot::IBluetoothLEDevice::add_ConnectionStatusChanged, wrong.raw());
    EXPECT_FALSE(refused);
    comRef right = std::move(*newSenderDelegate([](com, com) {}, eventIIDs().leDeviceEventIID));
    Result<int64_t> token =
        dev->get<int64_t, void*>(slot::IBluetoothLEDevice::add_ConnectionStatusChanged, right.raw());
    ASSERT_TRUE(token);
    EXPECT_EQ(w.liveSubscriptions(), 1);
    dev->close();
    EXPECT_TRUE(dev->invoke<int64_t>(slot::IBluetoothLEDevice::remove_ConnectionStatusChanged, *token));
    EXPECT_EQ(w.liveSubscriptions(), 0);
  });
  EXPECT_EQ(w.errors(),
            std::vector<std::string>{"BluetoothLEDevice closed with a ConnectionStatusChanged subscription"});
}

}  // namespace
}  // namespace tavo::sim
