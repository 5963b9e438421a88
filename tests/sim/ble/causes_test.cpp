// The simulated world's own account of why something failed, as the program meets it through the
// Windows Runtime classes: the GattWriteResult of a write and of a CCCD write (with the ATT error
// byte), a characteristic without IGattCharacteristic3, the watcher's Stopped event, and the
// default adapter's radio.

#include <gtest/gtest.h>

#include <mutex>
#include <optional>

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
namespace C3 = slot::IGattCharacteristic3;
constexpr uint64_t address = 0xC8478C1A2B3C;
constexpr int32_t notifyValue = abi::GattClientCharacteristicConfigurationDescriptorValue::Notify;

gattPlan scanner() {
  gattPlan g;
  g.address = address;
  return g;
}

comRef find(const comRef& list, int uuidSlot, const guid& uuid) {
  const uint32_t n = list->get<uint32_t>(slot::IVectorView::get_Size).value_or(0);
  for (uint32_t i = 0; i < n; ++i) {
    Result<comRef> item = list->getRef<uint32_t>(slot::IVectorView::GetAt, i);
    if (item && (*item)->get<guid>(uuidSlot) == uuid) return std::move(*item);
  }
  ADD_FAILURE() << "no " << uuid.String();
  return comRef();
}

// The scanner's TX and RX characteristics, as Windows hands them out.
struct characteristics {
  comRef tx, rx;
};
characteristics open() {
  Result<comRef> statics = factory("Windows.Devices.Bluetooth.BluetoothLEDevice", iid::IBluetoothLEDeviceStatics);
  Result<comRef> dev =
      async<comRef, uint64_t>(statics->get(), slot::IBluetoothLEDeviceStatics::FromBluetoothAddressAsync, 20s, address);
  Result<comRef> services = async<comRef, int32_t>((*dev)->query(iid::IBluetoothLEDevice3)->get(),
                                                   slot::IBluetoothLEDevice3::GetGattServicesWithCacheModeAsync, 25s,
                                                   abi::BluetoothCacheMode::Uncached);
  comRef service = find(*resultVector(std::move(*services)), slot::IGattDeviceService::get_Uuid, otaServiceUUID);
  Result<comRef> chars = async<comRef, int32_t>(service->query(iid::IGattDeviceService3)->get(),
                                                slot::IGattDeviceService3::GetCharacteristicsWithCacheModeAsync, 25s,
                                                abi::BluetoothCacheMode::Uncached);
  comRef list = std::move(*resultVector(std::move(*chars)));
  characteristics c{find(list, slot::IGattCharacteristic::get_Uuid, otaTXUUID),
                    find(list, slot::IGattCharacteristic::get_Uuid, otaRXUUID)};
  service->close();
  (*dev)->close();
  return c;
}

// What a GattWriteResult holds: its status and the byte of its IReference<UInt8> (none: null).
struct written {
  int32_t status = -1;
  std::optional<uint8_t> byte;
  bool operator==(const written&) const = default;
};
written read(comRef result) {
  written w{result->get<int32_t>(slot::IGattWriteResult::get_Status).value_or(-1), std::nullopt};
  Result<comRef> ref = result->getRef(slot::IGattWriteResult::get_ProtocolError);
  if (ref && *ref) w.byte = (*ref)->get<uint8_t>(slot::IReference::get_Value).value();
  return w;
}

class causes : public simTest {};

// IGattCharacteristic3 is there unless the plan takes it away; its writes answer with a
// GattWriteResult that carries the refusal's byte, and reach the module as the plain writes do.
TEST_F(causes, WritesAnswerWithTheirResult) {
  for (bool older : {false, true}) {
    gattPlan g = scanner();
    g.noCharacteristic3 = older;
    g.frameFaults = {
        {.command = opGetStrBase, .write = writeFault::gattStatus, .value = GS::ProtocolError, .protocolError = 0x0F}};
    bleWorld world({{}, {g}});
    ASSERT_TRUE(withRT([&] {
      characteristics c = open();
      Result<comRef> tx3 = c.tx->query(iid::IGattCharacteristic3);
      Result<comRef> rx3 = c.rx->query(iid::IGattCharacteristic3);
      EXPECT_EQ(bool(tx3), !older);
      EXPECT_EQ(bool(rx3), !older);
      if (older) return ok();
      comRef factory = fakeBufferFactory();
      auto write = [&](std::span<const uint8_t> frame) {
        comRef buffer = *makeBuffer(factory.get(), frame);
        Result<comRef> r = async<comRef, void*, int32_t>((*tx3).get(), C3::WriteValueWithResultAndOptionAsync, 5s,
                                                         buffer.raw(), abi::GattWriteOption::WriteWithoutResponse);
        return read(std::move(*r));
      };
      EXPECT_EQ(write(nvdsTypeFrame), (written{GS::Success, std::nullopt}));
      EXPECT_EQ(write(getStrBaseFrame), (written{GS::ProtocolError, 0x0F}));
      EXPECT_EQ(world.writes(), 2);
      return ok();
    }));
    EXPECT_EQ(world.errors(), std::vector<std::string>{});
  }
}

TEST_F(causes, NotifyAnswersWithItsResult) {
  gattPlan g = scanner();
  g.cccdStatus = {GS::ProtocolError, GS::Success};
  g.cccdProtocolError = 0x05;
  bleWorld world({{}, {g}});
  ASSERT_TRUE(withRT([&] {
    characteristics c = open();
    comRef rx3 = *c.rx->query(iid::IGattCharacteristic3);
    auto enable = [&] {
      return read(*async<comRef, int32_t>(
          rx3.get(), C3::WriteClientCharacteristicConfigurationDescriptorWithResultAsync, 15s, notifyValue));
    };
    EXPECT_EQ(enable(), (written{GS::ProtocolError, 0x05}));
    EXPECT_EQ(enable(), (written{GS::Success, std::nullopt}));  // a success carries no byte
    return ok();
  }));
  EXPECT_EQ(world.events(),
            (std::vector<std::string>{"FromBluetoothAddressAsync C8478C1A2B3C", "GetGattServicesAsync Uncached",
                                      "GetCharacteristicsAsync Uncached", "GattDeviceService Close",
                                      "BluetoothLEDevice Close", "CCCD 1", "CCCD 1"}));
}

// Stopped: with the plan's BluetoothError when the watcher aborts, with Success once the program
// stopped it; a handler Windows refuses is never called.
TEST_F(causes, WatcherStoppedSaysWhy) {
  struct Case {
    const char* name;
    std::optional<int32_t> abortError;
    bool refused;
    std::vector<std::pair<Duration, int32_t>> heard;  // from Start
  } cases[] = {
      {"radio gone", abi::BluetoothError::RadioNotAvailable, false, {{1s, abi::BluetoothError::RadioNotAvailable}}},
      {"stopped by the program", std::nullopt, false, {{2s + 30ms, abi::BluetoothError::Success}}},
      {"refused", abi::BluetoothError::RadioNotAvailable, true, {}},
  };
  for (auto& c : cases) {
    watcherPlan plan;
    if (c.abortError) {
      plan.abortAt = 1s;
      plan.abortError = c.abortError;
    }
    plan.refuseStoppedHandler = c.refused;
    bleWorld world({plan, {}});
    std::mutex mu;
    std::vector<std::pair<Duration, int32_t>> heard;
    ASSERT_TRUE(withRT([&] {
      namespace W = slot::IBluetoothLEAdvertisementWatcher;
      comRef watcher = *activate("Windows.Devices.Bluetooth.Advertisement.BluetoothLEAdvertisementWatcher",
                                 iid::IBluetoothLEAdvertisementWatcher);
      TimePoint started{};
      comRef h = *newDelegate(
          [&](com args) {
            const int32_t e =
                args.get<int32_t>(slot::IBluetoothLEAdvertisementWatcherStoppedEventArgs::get_Error).value();
            std::lock_guard lk(mu);
            heard.emplace_back(clock().now() - started, e);
          },
          eventIIDs().watcherStoppedIID);
      Result<int64_t> token = watcher->get<int64_t, void*>(W::add_Stopped, h.raw());
      EXPECT_EQ(bool(token), !c.refused) << c.name;
      EXPECT_EQ(world.liveSubscriptions(), c.refused ? 0 : 1) << c.name;
      started = clock().now();
      EXPECT_TRUE(watcher->invoke(W::Start));
      clock().sleepFor(2s);
      EXPECT_TRUE(watcher->invoke(W::Stop));
      clock().sleepFor(1s);
      if (token) {
        EXPECT_TRUE(watcher->invoke<int64_t>(W::remove_Stopped, *token));
      }
      return ok();
    }));
    EXPECT_EQ(heard, c.heard) << c.name;
    EXPECT_EQ(world.liveSubscriptions(), 0) << c.name;
    EXPECT_EQ(world.errors(), std::vector<std::string>{}) << c.name;
  }
}

// The default adapter's radio reads the state the world has now, on the same object.
TEST_F(causes, RadioFollowsTheWorld) {
  bleWorld world({});
  ASSERT_TRUE(withRT([&] {
    comRef statics = *factory("Windows.Devices.Bluetooth.BluetoothAdapter", iid::IBluetoothAdapterStatics);
    comRef adapter = *async<comRef>(statics.get(), slot::IBluetoothAdapterStatics::GetDefaultAsync, 2s);
    EXPECT_EQ(adapter->get<uint64_t>(slot::IBluetoothAdapter::get_BluetoothAddress).value(), 0x001A7DDA7113u);
    EXPECT_TRUE(adapter->get<bool>(slot::IBluetoothAdapter::get_IsLowEnergySupported).value());
    comRef radio = *async<comRef>(adapter.get(), slot::IBluetoothAdapter::GetRadioAsync, 2s);
    EXPECT_EQ(radio->get<int32_t>(slot::IRadio::get_State).value(), abi::RadioState::On);
    world.setRadioState(abi::RadioState::Off);
    EXPECT_EQ(radio->get<int32_t>(slot::IRadio::get_State).value(), abi::RadioState::Off);
    EXPECT_EQ(radio->getText(slot::IRadio::get_Name).value(), "Bluetooth");
    return ok();
  }));
}

TEST_F(causes, AdapterAndRadioAsThePlanSays) {
  struct Case {
    const char* name;
    radioPlan plan;
    bool adapter, radio;
  } cases[] = {
      {"both", {}, true, true},
      {"no adapter", {.noAdapter = true}, false, false},
      {"no radio", {.noRadio = true}, true, false},
  };
  for (auto& c : cases) {
    bleWorld world({.radio = c.plan});
    ASSERT_TRUE(withRT([&] {
      comRef statics = *factory("Windows.Devices.Bluetooth.BluetoothAdapter", iid::IBluetoothAdapterStatics);
      comRef adapter = *async<comRef>(statics.get(), slot::IBluetoothAdapterStatics::GetDefaultAsync, 2s);
      EXPECT_EQ(bool(adapter), c.adapter) << c.name;
      if (adapter) {
        comRef radio = *async<comRef>(adapter.get(), slot::IBluetoothAdapter::GetRadioAsync, 2s);
        EXPECT_EQ(bool(radio), c.radio) << c.name;
      }
      return ok();
    }));
  }
  bleWorld unknown({.radio = {.registered = false}});
  ASSERT_TRUE(withRT([] {
    EXPECT_EQ(factory("Windows.Devices.Bluetooth.BluetoothAdapter", iid::IBluetoothAdapterStatics).error().text,
              "RoGetActivationFactory Windows.Devices.Bluetooth.BluetoothAdapter: HRESULT 0x80040154");
    return ok();
  }));
}

}  // namespace
}  // namespace tavo::sim
