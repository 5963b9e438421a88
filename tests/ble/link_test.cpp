#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "base/format.h"
#include "ble/link.h"
#include "update/texts.h"
#include "ota/frames.h"
#include "ota/update.h"
#include "sim/ble/world.h"
#include "sim/rt/gtest.h"
#include "sim/rt/runtime.h"
#include "winrt/delegate.h"
#include "winrt/iid.h"
#include "winrt/runtime.h"

namespace tavo {
namespace {

using sim::gattPlan;

constexpr uint64_t kAddr = 0xAABBCCDDEEFF;
const device kTarget{kAddr, "TAVO S", -58, true, 1};
namespace GS = abi::GattCommunicationStatus;

gattPlan scanner() {
  gattPlan g;
  g.address = kAddr;
  g.addressType = 1;
  g.module.latency = 0ms;
  return g;
}

class Link : public sim::simTest {
 protected:
  std::vector<std::string> log;
  LogSink sink() {
    return [this](const std::string& l) { log.push_back(l); };
  }
  // Lines of platform threads.
  std::mutex eventMu;
  std::vector<std::string> eventLines;
  std::vector<std::thread::id> eventThreads;
  LogSink eventSink() {
    return [this](const std::string& l) {
      std::lock_guard lk(eventMu);
      eventLines.push_back(l);
      eventThreads.push_back(std::this_thread::get_id());
    };
  }
  bool logged(std::string_view line) { return std::find(log.begin(), log.end(), line) != log.end(); }
  // What the link tells of itself, as the log shows it (worker-side facts into the log, the
  // platform threads' into their lines), and as values.
  std::vector<linkFact> facts;
  linkOptions told(linkOptions o) {
    o.facts = [this](const linkFact& f) {
      facts.push_back(f);
      log.push_back(linkFactLine(f));
    };
    o.platformFacts = [this](const linkFact& f) { eventSink()(linkFactLine(f)); };
    return o;
  }

  // Opens a link to the scanner of `g`, runs body on it, closes it; the open error otherwise.
  std::string withLink(gattPlan g, const std::function<void(bleConn&, sim::bleWorld&)>& body = nullptr,
                       device target = kTarget, bool uncached = false, bool debug = false) {
    sim::bleWorld world({{}, {std::move(g)}, windows11, 0, radio});
    if (beforeOpen) beforeOpen();
    std::string err;
    code = errc::unknown;
    EXPECT_TRUE(withRT([&] {
      auto link = openBLE(target, told({.verbose = debug, .uncached = uncached}), sink(), eventSink());
      if (!link) {
        err = link.error().text;
        code = link.error().code;
        return ok();
      }
      if (body) body(**link, world);
      (*link)->Close(sink(), nullptr);
      return ok();
    }));
    EXPECT_EQ(world.liveSubscriptions(), 0);
    events = world.events();
    errors = world.errors();
    return err;
  }
  std::vector<std::string> events;
  errc code = errc::unknown;         // of the open error
  std::vector<std::string> errors;   // misuse the simulated classes noticed
  bool windows11 = false;            // the PC's Windows
  sim::radioPlan radio;              // the PC's adapter and radio
  std::function<void()> beforeOpen;  // once the world is registered
};

TEST_F(Link, OpenFailures) {
  auto services = [](int n, int ota) {
    std::vector<sim::serviceLayout> s(size_t(n), {G("0000180f-0000-1000-8000-00805f9b34fb"), {}});
    for (int i = 0; i < ota; ++i) s[size_t(i)] = sim::scannerServices().back();
    return s;
  };
  auto characteristics = [](std::vector<sim::characteristicLayout> c) {
    return [c](gattPlan& g) { g.serviceList.back().characteristics = c; };
  };
  struct Case {
    std::string name;
    std::function<void(gattPlan&)> setUp;
    std::string err;
  } cases[] = {
      {"absent", [](gattPlan& g) { g.present = false; }, "устройство не найдено; повторите поиск"},
      {"lookup hangs", [](gattPlan& g) { g.lookup.delay = sim::neverCompletes; },
       "BLE device: тайм-аут Windows BLE (20s)"},
      {"lookup error",
       [](gattPlan& g) {
         g.lookup.status = abi::AsyncStatus::Error;
         g.lookup.errorCode = HRESULT(0x80070490);
       },
       "BLE device: WinRT async status 3, HRESULT 0x80070490"},
      {"no device id", [](gattPlan& g) { g.noDeviceId = true; }, "BluetoothDeviceId отсутствует"},
      {"no session", [](gattPlan& g) { g.noSession = true; }, "GattSession: пустой результат"},
      {"session hangs", [](gattPlan& g) { g.session.delay = sim::neverCompletes; },
       "GattSession.FromDeviceIdAsync: тайм-аут Windows BLE (20s)"},
      {"services hang", [](gattPlan& g) { g.services.delay = sim::neverCompletes; },
       "поиск OTA service: тайм-аут Windows BLE (25s)"},
      {"unreachable", [](gattPlan& g) { g.servicesStatus = {GS::Unreachable}; },
       "OTA service: GATT: устройство недоступно (Unreachable)"},
      {"access denied", [](gattPlan& g) { g.servicesStatus = {GS::AccessDenied}; },
       "OTA service: GATT: доступ запрещен (AccessDenied)"},
      {"no OTA service", [&](gattPlan& g) { g.serviceList = services(5, 0); },
       "OTA service 02f00000-0000-0000-0000-00000000fe00 не найден (всего GATT services: 5)"},
      {"two OTA services", [&](gattPlan& g) { g.serviceList = services(3, 2); }, "дублирующий OTA service"},
      {"characteristics hang", [](gattPlan& g) { g.characteristics.delay = sim::neverCompletes; },
       "характеристики OTA (Cached): тайм-аут Windows BLE (25s)"},
      {"characteristics protocol error", [](gattPlan& g) { g.characteristicsStatus = {GS::ProtocolError}; },
       "GATT: ошибка протокола (ProtocolError)"},
      {"two TX", characteristics({{otaTXUUID, 0x4}, {otaTXUUID, 0x4}, {otaRXUUID, 0x10}}), "дублирующий OTA TX"},
      {"two RX", characteristics({{otaRXUUID, 0x10}, {otaTXUUID, 0x4}, {otaRXUUID, 0x10}}), "дублирующий OTA RX"},
      {"no RX", characteristics({{otaTXUUID, 0x4}}), "не найдены OTA TX/RX характеристики"},
      {"TX without WriteWithoutResponse", characteristics({{otaTXUUID, 0x8}, {otaRXUUID, 0x12}}),
       "OTA TX/RX properties: 0x8 / 0x12; требуются WriteWithoutResponse и Notify"},
      {"RX without Notify", characteristics({{otaTXUUID, 0x4}, {otaRXUUID, 0x20}}),
       "OTA TX/RX properties: 0x4 / 0x20; требуются WriteWithoutResponse и Notify"},
      {"handler refused", [](gattPlan& g) { g.refuseValueChangedHandler = true; },
       "GattCharacteristic.ValueChanged: WinRT slot 20: HRESULT 0x80004002 (E_NOINTERFACE); rejected IID: "
       "[d21bdb54-06e3-4ed8-a263-acfac8ba7313]"},
      {"CCCD refused", [](gattPlan& g) { g.cccdStatus = {GS::AccessDenied}; },
       "подписка NOTIFY: GATT: доступ запрещен (AccessDenied)"},
      {"CCCD refused with its ATT error",
       [](gattPlan& g) {
         g.cccdStatus = {GS::ProtocolError};
         g.cccdProtocolError = 0x05;
       },
       "подписка NOTIFY: GATT: ошибка протокола (ProtocolError, 0x05 Insufficient Authentication)"},
      // Windows before 1703 gives the status alone.
      {"CCCD refused without IGattCharacteristic3",
       [](gattPlan& g) {
         g.cccdStatus = {GS::ProtocolError};
         g.cccdProtocolError = 0x05;
         g.noCharacteristic3 = true;
       },
       "подписка NOTIFY: GATT: ошибка протокола (ProtocolError)"},
      {"CCCD hangs", [](gattPlan& g) { g.cccd.delay = sim::neverCompletes; },
       "подписка NOTIFY: тайм-аут Windows BLE (15s)"},
      {"MTU 12", [](gattPlan& g) { g.maxPduSize = 12; }, "недопустимый ATT MTU 12"},
      {"no IBluetoothLEDevice4", [](gattPlan& g) { g.noDevice4 = true; },
       "IBluetoothLEDevice4: WinRT slot 0: HRESULT 0x80004002 (E_NOINTERFACE)"},
      {"device id fails", [](gattPlan& g) { g.deviceIdResult = hresult::fail; },
       "BluetoothDeviceId: WinRT slot 6: HRESULT 0x80004005"},
      {"CanMaintainConnection fails", [](gattPlan& g) { g.canMaintainResult = hresult::fail; },
       "CanMaintainConnection: WinRT slot 7: HRESULT 0x80004005"},
      {"MaintainConnection fails", [](gattPlan& g) { g.maintainResult = HRESULT(0x80070005); },
       "MaintainConnection: WinRT slot 8: HRESULT 0x80070005"},
      {"no IBluetoothLEDevice3", [](gattPlan& g) { g.noDevice3 = true; },
       "WinRT slot 0: HRESULT 0x80004002 (E_NOINTERFACE)"},
      {"services size fails", [](gattPlan& g) { g.servicesVector.sizeResult = hresult::fail; },
       "WinRT slot 7: HRESULT 0x80004005"},
      {"service unreadable", [](gattPlan& g) { g.servicesVector.failingItems = {1}; },
       "GATT service: WinRT slot 6: HRESULT 0x80004005"},
      {"service missing", [](gattPlan& g) { g.nullServices = {2}; }, "GATT service: <nil>"},
      {"service UUID fails", [](gattPlan& g) { g.serviceUuidResult = hresult::fail; },
       "WinRT slot 9: HRESULT 0x80004005"},
      {"no IGattDeviceService3", [](gattPlan& g) { g.noService3 = true; },
       "WinRT slot 0: HRESULT 0x80004002 (E_NOINTERFACE)"},
      {"characteristic unreadable", [](gattPlan& g) { g.characteristicsVector.failingItems = {0}; },
       "WinRT slot 6: HRESULT 0x80004005"},
  };
  for (auto& c : cases) {
    log.clear();
    gattPlan g = scanner();
    c.setUp(g);
    EXPECT_EQ(withLink(g), c.err) << c.name;
    auto at = std::find(log.begin(), log.end(), "WinRT: ошибка инициализации: " + c.err);
    ASSERT_NE(at, log.end()) << c.name;
    EXPECT_EQ(*(at + 1), "WinRT: освобождение GATT-ресурсов — начало") << c.name;
    EXPECT_EQ(log.back(), "WinRT: освобождение GATT-ресурсов — завершено") << c.name;
    EXPECT_EQ(sim::ledgerReport(), "") << c.name;
  }
}

// Before the lookup the link reads the radio's state: Off fails at once with what the operator
// can do, and nothing else of the device is asked; whatever cannot be read costs one line and the
// link opens as it would have.
TEST_F(Link, RadioStateBeforeTheLookup) {
  namespace RS = abi::RadioState;
  const std::string unread = "WinRT: состояние радио Bluetooth не прочитано: ";
  struct Case {
    const char* name;
    std::function<void(sim::radioPlan&)> setUp;
    std::string err;
    std::string line;  // the one radio line ("" none)
    Duration atLeast{};
  } cases[] = {
      {"on", nullptr, "", ""},
      {"off", [](sim::radioPlan& r) { r.state = RS::Off; }, std::string(radioOffText), ""},
      {"unknown", [](sim::radioPlan& r) { r.state = RS::Unknown; }, "", "WinRT: радио Bluetooth: Unknown"},
      {"disabled", [](sim::radioPlan& r) { r.state = RS::Disabled; }, "", "WinRT: радио Bluetooth: Disabled"},
      {"class missing", [](sim::radioPlan& r) { r.registered = false; }, "",
       unread + "RoGetActivationFactory Windows.Devices.Bluetooth.BluetoothAdapter: HRESULT 0x80040154"},
      {"no adapter", [](sim::radioPlan& r) { r.noAdapter = true; }, "",
       unread + "Windows не назвал адаптер Bluetooth по умолчанию"},
      {"adapter never answers", [](sim::radioPlan& r) { r.adapterLookup.delay = sim::neverCompletes; }, "",
       unread + "BluetoothAdapter.GetDefaultAsync: тайм-аут Windows BLE (2s)", 2s},
      {"adapter lookup fails",
       [](sim::radioPlan& r) {
         r.adapterLookup.status = abi::AsyncStatus::Error;
         r.adapterLookup.errorCode = HRESULT(0x80070490);
       },
       "", unread + "BluetoothAdapter.GetDefaultAsync: WinRT async status 3, HRESULT 0x80070490"},
      {"no radio", [](sim::radioPlan& r) { r.noRadio = true; }, "", unread + "адаптер Bluetooth без радио"},
      {"radio never answers", [](sim::radioPlan& r) { r.radioLookup.delay = sim::neverCompletes; }, "",
       unread + "BluetoothAdapter.GetRadioAsync: тайм-аут Windows BLE (2s)", 2s},
      {"state unreadable", [](sim::radioPlan& r) { r.stateResult = hresult::fail; }, "",
       unread + "Radio.State: WinRT slot 9: HRESULT 0x80004005"},
  };
  for (auto& c : cases) {
    log.clear();
    radio = {};
    if (c.setUp) c.setUp(radio);
    const TimePoint t0 = clock().now();
    EXPECT_EQ(withLink(scanner()), c.err) << c.name;
    EXPECT_GE(clock().now() - t0, c.atLeast) << c.name;
    const auto radioLines = std::count_if(log.begin(), log.end(), [](const std::string& l) {
      return l.starts_with("WinRT: состояние радио") || l.starts_with("WinRT: радио");
    });
    EXPECT_EQ(radioLines, c.line.empty() ? 0 : 1) << c.name;
    if (!c.line.empty()) {
      EXPECT_TRUE(logged(c.line)) << c.name;
    }
    const bool lookedUp = std::ranges::any_of(events, [](auto& e) { return e.starts_with("FromBluetoothAddress"); });
    EXPECT_EQ(lookedUp, c.err.empty()) << c.name;
    if (!c.err.empty()) {
      EXPECT_EQ(code, errc::unreachable) << c.name;
      EXPECT_TRUE(logged("WinRT: ошибка инициализации: " + c.err)) << c.name;
    }
    EXPECT_EQ(sim::ledgerReport(), "") << c.name;
  }
}

TEST_F(Link, MissingClasses) {
  struct Case {
    const char* cls;
    std::string err;
  } cases[] = {
      {"Windows.Devices.Bluetooth.BluetoothLEDevice",
       "RoGetActivationFactory Windows.Devices.Bluetooth.BluetoothLEDevice: HRESULT 0x80040154"},
      {"Windows.Devices.Bluetooth.GenericAttributeProfile.GattSession",
       "GattSession factory: RoGetActivationFactory Windows.Devices.Bluetooth.GenericAttributeProfile.GattSession: "
       "HRESULT "
       "0x80040154"},
      {"Windows.Storage.Streams.Buffer", "RoGetActivationFactory Windows.Storage.Streams.Buffer: HRESULT 0x80040154"},
  };
  for (auto& c : cases) {
    sim::bleWorld world({{}, {scanner()}});
    sim::unregisterClass(c.cls);
    std::string err;
    ASSERT_TRUE(withRT([&] {
      auto link = openBLE(kTarget, told({}), sink(), eventSink());
      err = link ? "" : link.error().text;
      return ok();
    }));
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(sim::ledgerReport(), "") << c.cls;
    sim::registerBufferClass();
  }
}

TEST_F(Link, AddressTypeChoosesTheLookup) {
  struct Case {
    int32_t type;
    std::string lookup;
    std::string err;
  } cases[] = {
      {1, "FromBluetoothAddressAsync AABBCCDDEEFF type 1", ""},
      {2, "FromBluetoothAddressAsync AABBCCDDEEFF", ""},
      {0, "FromBluetoothAddressAsync AABBCCDDEEFF type 0", "устройство не найдено; повторите поиск"},
  };
  for (auto& c : cases) {
    device t = kTarget;
    t.AddressType = c.type;
    EXPECT_EQ(withLink(scanner(), nullptr, t), c.err);
    EXPECT_EQ(events.at(0), c.lookup);
  }
}

TEST_F(Link, CacheModeFollowsTheOptions) {
  for (bool uncached : {false, true}) {
    log.clear();
    const std::string mode = uncached ? "Uncached" : "Cached";
    EXPECT_EQ(withLink(scanner(), nullptr, kTarget, uncached), "");
    EXPECT_TRUE(logged("WinRT: GetCharacteristicsAsync (" + mode + ") — начало")) << mode;
    EXPECT_NE(std::find(events.begin(), events.end(), "GetCharacteristicsAsync " + mode), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "GetGattServicesAsync Uncached"), events.end());
  }
}

TEST_F(Link, OpenLogAndCloseOrder) {
  gattPlan g = scanner();
  g.canMaintainConnection = false;
  EXPECT_EQ(withLink(g), "");
  EXPECT_TRUE(logged("WinRT: CanMaintainConnection=false"));
  EXPECT_FALSE(logged("WinRT: MaintainConnection=true — начало"));
  EXPECT_TRUE(logged("WinRT: OTA TX/RX properties 0xC / 0x12"));
  const std::vector<std::string> tail(log.end() - 7, log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "ATT MTU: 247; GATT write limit: 244; payload: 235",
                      "WinRT: IBluetoothLEDevice6: WinRT slot 0: HRESULT 0x80004002 (E_NOINTERFACE); "
                      "параметры соединения по умолчанию",
                      "WinRT: освобождение GATT-ресурсов — начало", "WinRT: GattDeviceService.Close — начало",
                      "WinRT: GattDeviceService.Close — завершено", "WinRT: завершение GattSession",
                      "WinRT: освобождение GATT-ресурсов — завершено"}));
  // MaintainConnection goes first: a release call that hangs after it leaves Windows no session to
  // connect the scanner again for.
  const std::vector<std::string> closing(events.end() - 4, events.end());
  EXPECT_EQ(closing, (std::vector<std::string>{"MaintainConnection false", "GattDeviceService Close",
                                               "GattSession Close", "BluetoothLEDevice Close"}));
}

TEST_F(Link, SecondCloseTouchesNothing) {
  EXPECT_EQ(withLink(scanner(), [&](bleConn& link, sim::bleWorld&) { link.Close(sink(), nullptr); }), "");
  EXPECT_EQ(std::count(events.begin(), events.end(), "GattSession Close"), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "BluetoothLEDevice Close"), 1);
}

// Each event registration the link made is removed once, by Close, and one Windows refused is not
// removed at all; the link opens without it and says so.
TEST_F(Link, CloseRemovesOnlyTheRegistrationsMade) {
  struct Case {
    const char* name;
    bool windows11, statusRefused, sessionRefused;
    const char* logged;
  } cases[] = {
      {"Windows 10", false, false, false, "WinRT: ConnectionStatusChanged registered"},
      {"Windows 11", true, false, false, "WinRT: ConnectionParametersChanged registered"},
      {"ConnectionStatusChanged refused", false, true, false,
       "WinRT: ConnectionStatusChanged: WinRT slot 16: HRESULT 0x80004002 (E_NOINTERFACE)"},
      {"SessionStatusChanged refused", false, false, true,
       "WinRT: SessionStatusChanged: WinRT slot 14: HRESULT 0x80004002 (E_NOINTERFACE)"},
  };
  for (auto& c : cases) {
    log.clear();
    windows11 = c.windows11;
    gattPlan g = scanner();
    g.refuseStatusHandler = c.statusRefused;
    g.refuseSessionHandler = c.sessionRefused;
    std::vector<std::string> steps;  // the calls Close makes, as its teardown names them
    EXPECT_EQ(
        withLink(g, [&](bleConn& link,
                        sim::bleWorld&) { link.Close(sink(), [&](const char* call) { steps.push_back(call); }); }),
        "")
        << c.name;
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "BluetoothLEDevice.remove_ConnectionStatusChanged"),
              c.statusRefused ? 0 : 1)
        << c.name << "\n"
        << ::testing::PrintToString(steps);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "GattSession.remove_SessionStatusChanged"),
              c.sessionRefused ? 0 : 1)
        << c.name << "\n"
        << ::testing::PrintToString(steps);
    // Every step names the call it makes: a teardown that hangs says where.
    EXPECT_EQ(std::count(steps.begin(), steps.end(), ""), 0) << c.name << "\n" << ::testing::PrintToString(steps);
    EXPECT_TRUE(logged(c.logged)) << c.name << "\n" << ::testing::PrintToString(log);
    EXPECT_EQ(errors, std::vector<std::string>{}) << c.name;
    EXPECT_EQ(sim::ledgerReport(), "") << c.name;
  }
}

// On the simulated clock, with every call of Windows answering at once, opening waits only its
// 100 ms after subscribing and the teardown its 150 ms before the service is closed; a link that
// failed before it had its service is torn down at once.
TEST_F(Link, OpeningAndTeardownTakeOnlyTheirPauses) {
  struct Case {
    const char* name;
    std::function<void(gattPlan&)> setUp;
    bool opens;
    Duration open, close;  // open: to the link, or to the failure with its teardown
  } cases[] = {
      {"opens", [](gattPlan&) {}, true, 100ms, 150ms},
      {"services unreachable", [](gattPlan& g) { g.servicesStatus = {GS::Unreachable}; }, false, 0ms, {}},
      {"notifications refused", [](gattPlan& g) { g.cccdStatus = {GS::AccessDenied}; }, false, 150ms, {}},
  };
  for (auto& c : cases) {
    gattPlan g = scanner();
    c.setUp(g);
    sim::bleWorld world({{}, {g}});
    ASSERT_TRUE(withRT([&] {
      const TimePoint start = clock().now();
      auto link = openBLE(kTarget, told({}), sink(), eventSink());
      EXPECT_EQ(bool(link), c.opens) << c.name;
      EXPECT_EQ(clock().now() - start, c.open) << c.name;
      if (link) {
        const TimePoint closing = clock().now();
        (*link)->Close(sink(), nullptr);
        EXPECT_EQ(clock().now() - closing, c.close) << c.name;
      }
      return ok();
    }));
    EXPECT_EQ(sim::ledgerReport(), "") << c.name;
  }
}

TEST_F(Link, PayloadFollowsTheMTU) {
  struct Case {
    uint16_t mtu;
    int payload;
  } cases[] = {{23, 11}, {247, 235}, {517, 235}, {13, 1}};
  for (auto& c : cases) {
    log.clear();
    gattPlan g = scanner();
    g.maxPduSize = c.mtu;
    EXPECT_EQ(withLink(g,
                       [&](bleConn& link, sim::bleWorld& world) {
                         EXPECT_EQ(link.Payload().value_or(-1), c.payload);
                         EXPECT_EQ(link.Payload().value_or(-1), c.payload);
                         world.setMaxPduSize(100);
                         EXPECT_EQ(link.Payload().value_or(-1), 88);
                       }),
              "");
    const auto mtuLines = std::count_if(log.begin(), log.end(), [](auto& l) { return l.starts_with("ATT MTU: "); });
    EXPECT_EQ(mtuLines, 2) << c.mtu;
    EXPECT_TRUE(logged(fmt("ATT MTU: %d; GATT write limit: %d; payload: %d", c.mtu, c.mtu - 3, c.payload)));
    EXPECT_TRUE(logged("ATT MTU: 100; GATT write limit: 97; payload: 88"));
  }
}

const std::vector<uint8_t> kNvds(nvdsTypeFrame.begin(), nvdsTypeFrame.end());
const std::vector<uint8_t> kBase(getStrBaseFrame.begin(), getStrBaseFrame.end());

TEST_F(Link, RequestTakesTheAnswerToItsOwnWrite) {
  gattPlan g = scanner();
  g.unsolicited = 1;  // arrives while no request waits
  EXPECT_EQ(withLink(g,
                     [&](bleConn& link, sim::bleWorld&) {
                       auto r = link.Request(kNvds, "NVDS_TYPE", 5s);
                       ASSERT_TRUE(r) << r.error().text;
                       EXPECT_EQ(*r, (frameBytes{0x01, 0x02, 0x03, 0x04}));
                     }),
            "");
}

TEST_F(Link, OverflowIsReportedWithoutWriting) {
  gattPlan g = scanner();
  g.unsolicited = 129;
  EXPECT_EQ(withLink(g,
                     [&](bleConn& link, sim::bleWorld& world) {
                       auto r = link.Request(kNvds, "NVDS_TYPE", 5s);
                       ASSERT_FALSE(r);
                       EXPECT_EQ(r.error().text, "переполнение очереди BLE уведомлений");
                       EXPECT_EQ(world.writes(), 0);
                       EXPECT_TRUE(link.Request(kNvds, "NVDS_TYPE", 5s));
                     }),
            "");
}

TEST_F(Link, TimeoutAndLateAnswer) {
  gattPlan g = scanner();
  g.module.faults = {{.command = opNvdsType, .nth = 0, .kind = answerFault::late, .delay = 15s}};
  EXPECT_EQ(withLink(g,
                     [&](bleConn& link, sim::bleWorld&) {
                       const TimePoint t0 = clock().now();
                       auto r = link.Request(kNvds, "NVDS_TYPE", 5s);
                       ASSERT_FALSE(r);
                       EXPECT_EQ(r.error().text, "NVDS_TYPE: тайм-аут NOTIFY (5s)");
                       EXPECT_LT(clock().now() - t0, 5s + 10ms);
                       clock().sleepFor(20s);  // the late answer arrives meanwhile
                       auto base = link.Request(kBase, "GET_STR_BASE", 5s);
                       ASSERT_TRUE(base);
                       EXPECT_EQ(base->size(), 8u);
                     }),
            "");
}

TEST_F(Link, LimitCountsFromTheEndOfTheWrite) {
  gattPlan g = scanner();
  g.write.delay = 3s;
  g.latency = 6s;
  EXPECT_EQ(withLink(g, [&](bleConn& link, sim::bleWorld&) { EXPECT_TRUE(link.Request(kNvds, "NVDS_TYPE", 5s)); }), "");
}

TEST_F(Link, RequestFailures) {
  struct Case {
    const char* name;
    std::function<void(gattPlan&)> setUp;
    std::string err;
    errc code;  // what decides: a link failure (link lost, unreachable) is resumed, any other is not
  } cases[] = {
      {"empty notification",
       [](gattPlan& g) { g.module.faults = {{.command = opNvdsType, .kind = answerFault::empty}}; },
       "NVDS_TYPE: пустой NOTIFY", errc::invalidInput},
      {"no buffer", [](gattPlan& g) { g.nullNotifyValue = true; }, "пустой буфер NOTIFY", errc::unknown},
      {"no answer", [](gattPlan& g) { g.module.faults = {{.command = opNvdsType, .kind = answerFault::noAnswer}}; },
       "NVDS_TYPE: тайм-аут NOTIFY (5s)", errc::unanswered},
      {"notifications stopped", [](gattPlan& g) { g.notifyLimit = 0; }, "NVDS_TYPE: тайм-аут NOTIFY (5s)",
       errc::unanswered},
      {"write unreachable", [](gattPlan& g) { g.writeStatus = {GS::Unreachable}; },
       "GATT: устройство недоступно (Unreachable)", errc::unreachable},
      {"write refused with its ATT error",
       [](gattPlan& g) {
         g.frameFaults = {{.write = sim::writeFault::gattStatus, .value = GS::ProtocolError, .protocolError = 0x0F}};
       },
       "GATT: ошибка протокола (ProtocolError, 0x0F Insufficient Encryption)", errc::protocolError},
      {"write refused without IGattCharacteristic3",
       [](gattPlan& g) {
         g.frameFaults = {{.write = sim::writeFault::gattStatus, .value = GS::ProtocolError, .protocolError = 0x0F}};
         g.noCharacteristic3 = true;
       },
       "GATT: ошибка протокола (ProtocolError)", errc::protocolError},
      // The method called: WriteValueWithResultAndOptionAsync of IGattCharacteristic3 where
      // Windows has it, WriteValueWithOptionAsync of IGattCharacteristic otherwise.
      {"write call fails",
       [](gattPlan& g) { g.frameFaults = {{.write = sim::writeFault::callFails, .hresult = HRESULT(0x8000000E)}}; },
       "NVDS_TYPE: WinRT slot 11: HRESULT 0x8000000E", errc::platform},
      {"write call fails without IGattCharacteristic3",
       [](gattPlan& g) {
         g.frameFaults = {{.write = sim::writeFault::callFails, .hresult = HRESULT(0x8000000E)}};
         g.noCharacteristic3 = true;
       },
       "NVDS_TYPE: WinRT slot 17: HRESULT 0x8000000E", errc::platform},
      {"write hangs", [](gattPlan& g) { g.write.delay = sim::neverCompletes; }, "NVDS_TYPE: тайм-аут Windows BLE (5s)",
       errc::timedOut},
      {"buffer too long", [](gattPlan& g) { g.notifyBuffer.length = 65537u; }, "недопустимая длина BLE buffer",
       errc::unknown},
      {"buffer unreadable", [](gattPlan& g) { g.notifyBuffer.noByteAccess = true; },
       "WinRT slot 0: HRESULT 0x80004002 (E_NOINTERFACE)", errc::platform},
      // No answer while Windows reports the device disconnected: the link was lost.
      {"no answer, disconnected",
       [](gattPlan& g) {
         g.module.faults = {{.command = opNvdsType, .kind = answerFault::noAnswer}};
         g.downAtFirstStatusRead = true;
       },
       "NVDS_TYPE: соединение с модулем потеряно (нет ответа за 5s)", errc::linkLost},
      // No answer while the status cannot be read: nothing says the link was lost.
      {"no answer, status unreadable",
       [](gattPlan& g) {
         g.module.faults = {{.command = opNvdsType, .kind = answerFault::noAnswer}};
         g.downAtFirstStatusRead = true;
         g.connectionStatusResult = hresult::fail;
       },
       "NVDS_TYPE: тайм-аут NOTIFY (5s)", errc::unanswered},
      // The link drops, the status its ConnectionStatusChanged names cannot be read and the
      // session's event is not there: nothing says so, and the request waits its limit.
      {"link lost, status unreadable",
       [](gattPlan& g) {
         g.losses = {{.afterAnswers = 0}};
         g.connectionStatusResult = hresult::fail;
         g.refuseSessionHandler = true;
       },
       "NVDS_TYPE: тайм-аут NOTIFY (5s)", errc::unanswered},
      // Without the device's event the session's tells of the loss, at once.
      {"link lost, the device's event refused",
       [](gattPlan& g) {
         g.losses = {{.afterAnswers = 0}};
         g.refuseStatusHandler = true;
       },
       std::string(linkLostText), errc::linkLost},
      // The scanner is still away when the limit passes.
      {"link lost, neither event",
       [](gattPlan& g) {
         g.losses = {{.afterAnswers = 0, .backAfter = 10s}};
         g.refuseStatusHandler = true;
         g.refuseSessionHandler = true;
       },
       "NVDS_TYPE: соединение с модулем потеряно (нет ответа за 5s)", errc::linkLost},
      // Back before the limit, it is connected again by Windows for the session (MaintainConnection):
      // with neither event nothing tells the loss, and the answer is missing.
      {"link lost and made again by Windows, neither event",
       [](gattPlan& g) {
         g.losses = {{.afterAnswers = 0, .backAfter = 3s}};
         g.refuseStatusHandler = true;
         g.refuseSessionHandler = true;
       },
       "NVDS_TYPE: тайм-аут NOTIFY (5s)", errc::unanswered},
      // A loss both events tell, and one told by the device's event alone.
      {"link lost", [](gattPlan& g) { g.losses = {{.afterAnswers = 0}}; }, std::string(linkLostText), errc::linkLost},
      {"link lost, the session's event refused",
       [](gattPlan& g) {
         g.losses = {{.afterAnswers = 0}};
         g.refuseSessionHandler = true;
       },
       std::string(linkLostText), errc::linkLost},
  };
  for (auto& c : cases) {
    gattPlan g = scanner();
    c.setUp(g);
    EXPECT_EQ(withLink(g,
                       [&](bleConn& link, sim::bleWorld&) {
                         auto r = link.Request(kNvds, "NVDS_TYPE", 5s);
                         ASSERT_FALSE(r) << c.name;
                         EXPECT_EQ(r.error().text, c.err) << c.name;
                         EXPECT_EQ(errcName(r.error().code), errcName(c.code)) << c.name;
                       }),
              "")
        << c.name;
    EXPECT_EQ(sim::ledgerReport(), "") << c.name;
  }
}

TEST_F(Link, WriteWithoutBuffer) {
  sim::registerBufferClass({.createResult = hresult::outOfMemory});
  EXPECT_EQ(withLink(scanner(),
                     [&](bleConn& link, sim::bleWorld& world) {
                       auto r = link.Request(kNvds, "NVDS_TYPE", 5s);
                       ASSERT_FALSE(r);
                       EXPECT_EQ(r.error().text, "WinRT slot 6: HRESULT 0x8007000E");
                       EXPECT_EQ(world.writes(), 0);
                     }),
            "");
}

TEST_F(Link, PayloadDropShrinksTheNextDataFrame) {
  gattPlan g = scanner();
  g.pduChanges = {{8, 23}};  // after the 8th write: NVDS, base, one erase, five data frames
  std::vector<uint8_t> image(3000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 13);
  EXPECT_EQ(withLink(g,
                     [&](bleConn& link, sim::bleWorld& world) {
                       otaResult r = runOTA(link, image, {sink(), nullptr, [](Duration d) { clock().sleepFor(d); }});
                       ASSERT_TRUE(r.status) << r.status.error().text;
                       EXPECT_TRUE(world.module().flashEquals(image));
                       std::vector<size_t> data;
                       for (auto& f : world.module().frames())
                         if (f[0] == opWriteData)
                           data.push_back(f.size() - 9);  // opcode, length field, address, data length
                       ASSERT_GT(data.size(), 6u);
                       EXPECT_EQ(std::vector<size_t>(data.begin(), data.begin() + 6),
                                 (std::vector<size_t>{235, 235, 235, 235, 235, 11}));
                       EXPECT_TRUE(world.errors().empty());
                     }),
            "");
  EXPECT_TRUE(logged("ATT MTU: 23; GATT write limit: 20; payload: 11"));
}

TEST_F(Link, VerboseFrames) {
  EXPECT_EQ(withLink(
                scanner(), [&](bleConn& link, sim::bleWorld&) { EXPECT_TRUE(link.Request(kNvds, "NVDS_TYPE", 5s)); },
                kTarget, 1, true),
            "");
  EXPECT_TRUE(logged("NVDS_TYPE WRITE -> 00 03 00 00 00 00 00"));
  EXPECT_TRUE(logged("NVDS_TYPE NOTIFY <- 01 02 03 04"));
}

// On connection events a write completes when queued, its packet leaves at the next event and the
// answer at the next event after the module produced it: a pause shorter than the wait for the
// next event costs nothing.
TEST_F(Link, ConnectionEventsCarryEveryPacket) {
  gattPlan g = scanner();
  g.connectionEvents = true;
  g.intervals = {{15ms}};
  g.phase = 1250us;
  g.eraseTime = 25ms;
  EXPECT_EQ(withLink(g,
                     [&](bleConn& link, sim::bleWorld& world) {
                       const sim::eventGrid grid = world.connectionEvents();
                       ASSERT_FALSE(grid.empty());
                       const TimePoint t = clock().now();
                       ASSERT_TRUE(link.Request(kNvds, "NVDS_TYPE", 5s));
                       const TimePoint answered = grid.after(grid.after(t));
                       EXPECT_EQ(clock().now(), answered);

                       clock().sleepFor(5ms);
                       ASSERT_TRUE(link.Request(kBase, "GET_STR_BASE", 5s));
                       EXPECT_EQ(clock().now(), answered + 30ms);

                       const TimePoint erase = clock().now();
                       ASSERT_TRUE(link.Request(pageEraseFrame(0x00010000), "PAGE_ERASE", 10s));
                       EXPECT_EQ(clock().now(),
                                 grid.after(grid.after(erase) + 25ms));  // 15 ms to leave, 25 to erase, 5 to the event

                       const TimePoint queued = clock().now();
                       ASSERT_TRUE(link.Write(kNvds, "NVDS_TYPE", 5s));
                       EXPECT_EQ(clock().now(), queued);
                     }),
            "");
}

// MaxPduSize reads 23 until the MTU exchange completes at its connection event; MaxPduSizeChanged
// fires then; a new connection starts at 23 again.
TEST_F(Link, MtuExchangeCompletesAtItsEvent) {
  gattPlan g = scanner();
  g.connectionEvents = true;
  g.intervals = {{30ms}};
  g.mtuExchange = 3s;  // 100 events after the link came up (its first event is at its start)
  sim::bleWorld world({{}, {g}});
  int changed = 0;
  ASSERT_TRUE(withRT([&]() -> Status {
    auto link = openBLE(kTarget, told({}), sink(), eventSink());
    if (!link) return fail(link.error());
    bleConn& c = **link;
    const guid pduIID =
        eventIID(classSignature("Windows.Devices.Bluetooth.GenericAttributeProfile.GattSession", iid::IGattSession),
                 "cinterface(IInspectable)");
    comRef h = newSenderDelegate([&](com, com) { ++changed; }, pduIID).value();
    const int64_t token = c.session().get<int64_t, void*>(slot::IGattSession::add_MaxPduSizeChanged, h.raw()).value();
    const sim::eventGrid grid = world.connectionEvents();
    EXPECT_EQ(c.Payload().value_or(-1), 11);
    clock().sleepUntil(grid.at(100) - 1ns);
    EXPECT_EQ(c.Payload().value_or(-1), 11);
    EXPECT_EQ(changed, 0);
    clock().sleepUntil(grid.at(100));
    EXPECT_EQ(c.Payload().value_or(-1), 235);
    EXPECT_EQ(changed, 1);
    (void)c.session().invoke<int64_t>(slot::IGattSession::remove_MaxPduSizeChanged, token);
    c.Close(sink(), nullptr);
    log.clear();
    auto again = openBLE(kTarget, told({}), sink(), eventSink());
    if (!again) return fail(again.error());
    (*again)->Close(sink(), nullptr);
    return ok();
  }));
  EXPECT_TRUE(logged("ATT MTU: 23; GATT write limit: 20; payload: 11")) << "the second connection";
  EXPECT_EQ(world.liveSubscriptions(), 0);
}

// Windows 11: the link logs what it runs at, asks for ThroughputOptimized, logs every change
// from the platform's thread through the event sink (never the worker's), and closes the request
// before the device. Windows 10 and every refusal: one line, and the link stays as it is.
TEST_F(Link, PreferredParametersOnEachWindows) {
  namespace RS = abi::BluetoothLEPreferredConnectionParametersRequestStatus;
  const std::string kept = "; параметры соединения по умолчанию";
  const std::string at60 =
      "WinRT: ConnectionParameters interval=60.00 ms, latency=0, timeout=4000 ms; PHY TX/RX 1M / 1M";
  const std::string registered = "WinRT: ConnectionParametersChanged registered";
  const std::string to15 =
      "WinRT: ConnectionParametersChanged interval=15.00 ms, latency=0, timeout=2000 ms; PHY TX/RX 1M / 1M";
  const std::string to30 =
      "WinRT: ConnectionParametersChanged interval=30.00 ms, latency=0, timeout=4000 ms; PHY TX/RX 1M / 1M";
  const std::string request = "RequestPreferredConnectionParameters ThroughputOptimized";
  struct Case {
    const char* name;
    bool windows11;
    std::function<void(gattPlan&)> setUp;
    bool unregistered;                  // the presets' class is missing
    std::vector<std::string> openTail;  // after the MTU line
    std::vector<std::string> changes;   // from platform threads, while the link is open
    bool requested, closed;
  } cases[] = {
      {"Windows 10",
       false,
       nullptr,
       false,
       {"WinRT: IBluetoothLEDevice6: WinRT slot 0: HRESULT 0x80004002 (E_NOINTERFACE)" + kept},
       {},
       false,
       false},
      {"accepted", true, nullptr, false, {at60, registered, "WinRT: ThroughputOptimized: Success"}, {to15}, true, true},
      {"scanner keeps its own",
       true,
       [](gattPlan& g) { g.preferred.peripheralAccepts = false; },
       false,
       {at60, registered, "WinRT: ThroughputOptimized: Success"},
       {to30},
       true,
       true},
      {"access denied",
       true,
       [](gattPlan& g) { g.preferred.status = RS::AccessDenied; },
       false,
       {at60, registered, "WinRT: ThroughputOptimized: AccessDenied" + kept},
       {to30},
       true,
       true},
      {"no radio",
       true,
       [](gattPlan& g) { g.preferred.status = RS::DeviceNotAvailable; },
       false,
       {at60, registered, "WinRT: ThroughputOptimized: DeviceNotAvailable" + kept},
       {to30},
       true,
       true},
      {"call fails",
       true,
       [](gattPlan& g) { g.preferred.callResult = HRESULT(0x80070005); },
       false,
       {at60, registered, "WinRT: ThroughputOptimized: WinRT slot 8: HRESULT 0x80070005" + kept},
       {to30},
       true,
       false},
      {"no presets",
       true,
       nullptr,
       true,
       {at60, registered,
        "WinRT: ThroughputOptimized: RoGetActivationFactory "
        "Windows.Devices.Bluetooth.BluetoothLEPreferredConnectionParameters: "
        "HRESULT 0x80040154" +
            kept},
       {to30},
       false,
       false},
  };
  const std::thread::id self = std::this_thread::get_id();
  for (const Case& c : cases) {
    log.clear();
    eventLines.clear();
    eventThreads.clear();
    windows11 = c.windows11;
    beforeOpen = [&] {
      if (c.unregistered) sim::unregisterClass("Windows.Devices.Bluetooth.BluetoothLEPreferredConnectionParameters");
    };
    gattPlan g = scanner();
    g.connectionEvents = true;
    g.intervals = {{60ms, 10}, {30ms}};  // the request comes at about 100 ms, at event 2
    g.phase = 1250us;
    if (c.setUp) c.setUp(g);
    std::vector<std::string> whileOpen;
    EXPECT_EQ(withLink(g,
                       [&](bleConn&, sim::bleWorld&) {
                         clock().sleepFor(2s);
                         std::lock_guard lk(eventMu);
                         whileOpen = eventLines;
                       }),
              "")
        << c.name;
    clock().sleepFor(2s);  // Close undid the request: no handler hears of it
    const auto mtu = std::find(log.begin(), log.end(), "ATT MTU: 247; GATT write limit: 244; payload: 235");
    ASSERT_NE(mtu, log.end()) << c.name;
    EXPECT_EQ(std::vector<std::string>(
                  mtu + 1, mtu + 1 + std::ptrdiff_t(std::min(c.openTail.size(), size_t(log.end() - mtu - 1)))),
              c.openTail)
        << c.name;
    EXPECT_EQ(*(mtu + 1 + std::ptrdiff_t(c.openTail.size())), "WinRT: освобождение GATT-ресурсов — начало") << c.name;
    EXPECT_EQ(whileOpen, c.changes) << c.name;
    EXPECT_EQ(eventLines, c.changes) << c.name << ": a line after Close";
    EXPECT_EQ(std::ranges::count(events, request), c.requested ? 1 : 0) << c.name;
    const std::vector<std::string> closing(events.end() - 3, events.end());
    if (c.closed) {
      EXPECT_EQ(closing,
                (std::vector<std::string>{"GattSession Close", "BluetoothLEPreferredConnectionParametersRequest Close",
                                          "BluetoothLEDevice Close"}))
          << c.name;
    } else {
      EXPECT_EQ(closing.back(), "BluetoothLEDevice Close") << c.name;
      EXPECT_EQ(std::ranges::count(events, "BluetoothLEPreferredConnectionParametersRequest Close"), 0) << c.name;
    }
    for (std::thread::id t : eventThreads) EXPECT_NE(t, self) << c.name << ": the platform's thread calls the handler";
    EXPECT_EQ(sim::ledgerReport(), "") << c.name;
  }
}

}  // namespace
}  // namespace tavo
