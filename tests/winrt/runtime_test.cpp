// Strings, the apartment of withRT, activation.
#include "sim/rt/runtime.h"

#include <gtest/gtest.h>

#include <thread>

#include "sim/rt/fakes.h"
#include "sim/rt/gtest.h"
#include "sim/rt/ledger.h"
#include "winrt/iid.h"
#include "winrt/runtime.h"

namespace tavo {
namespace {

using sim::kind;
using sim::ledgerCount;

class Strings : public sim::simTest {};

TEST_F(Strings, RoundTrip) {
  for (std::string text : {"Windows.Storage.Streams.Buffer", "Сканер TAVO", "\xF0\x9F\x98\x80 emoji"}) {
    Result<hstringRef> h = hstring(text);
    ASSERT_TRUE(h);
    EXPECT_EQ(readH(h->detach()), text);
  }
  EXPECT_EQ(ledgerCount(kind::hstring), 0);
}

TEST_F(Strings, NulIsRefusedAndNothingCreated) {
  Result<hstringRef> h = hstring(std::string_view("a\0b", 3));
  ASSERT_FALSE(h);
  EXPECT_EQ(h.error().text, "invalid argument");
  EXPECT_EQ(ledgerCount(kind::hstring), 0);
}

TEST_F(Strings, EmptyIsTheNullHandle) {
  Result<hstringRef> h = hstring("");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->get(), nullptr);
  EXPECT_EQ(readH(nullptr), "");
}

TEST_F(Strings, ReadLimitAndDeletion) {
  struct {
    size_t units;
    bool read;
  } cases[] = {{65536, true}, {65537, false}};
  for (auto& c : cases) {
    std::u16string text(c.units, u'x');
    HSTRING h = sim::makeHString(text);
    std::string got = readH(h);
    EXPECT_EQ(got.size(), c.read ? c.units : 0u) << c.units;
    EXPECT_EQ(ledgerCount(kind::hstring), 0) << c.units;  // deleted on both paths
  }
}

TEST_F(Strings, DecodingStopsAtZeroAndReplacesLoneSurrogates) {
  EXPECT_EQ(readH(sim::makeHString(std::u16string_view(u"ab\0cd", 5))), "ab");
  EXPECT_EQ(readH(sim::makeHString(std::u16string_view(u"a\xD800z", 3))), "a\xEF\xBF\xBDz");
}

class WithRT : public sim::simTest {};

TEST_F(WithRT, RunsFnInTheMultithreadedApartment) {
  int depth = -1;
  Status s = withRT([&]() -> Status {
    depth = sim::apartmentDepth();
    return fail("inner failure");
  });
  EXPECT_EQ(depth, 1);
  EXPECT_EQ(s.error().text, "inner failure");  // fn's error, after RoUninitialize
  EXPECT_EQ(sim::apartmentDepth(), 0);
}

TEST_F(WithRT, SingleThreadedApartmentRefuses) {
  std::string error;
  bool ran = false;
  std::thread t([&] {
    sim::enterSTA();
    Status s = withRT([&]() -> Status {
      ran = true;
      return ok();
    });
    error = s ? "" : s.error().text;
    sim::leaveSTA();
  });
  t.join();
  EXPECT_FALSE(ran);
  EXPECT_EQ(error, "RoInitialize(MTA): HRESULT 0x80010106");
}

class Activation : public sim::simTest {};

TEST_F(Activation, UnknownClasses) {
  Status s = withRT([]() -> Status {
    Result<comRef> a = activate("Windows.Devices.Bluetooth.Advertisement.BluetoothLEAdvertisementWatcher",
                                iid::IBluetoothLEAdvertisementWatcher);
    EXPECT_EQ(a.error().text,
              "RoActivateInstance Windows.Devices.Bluetooth.Advertisement.BluetoothLEAdvertisementWatcher: "
              "HRESULT 0x80040154");
    Result<comRef> f = factory("Windows.Devices.Nothing", iid::IDeviceInformationStatics);
    EXPECT_EQ(f.error().text, "RoGetActivationFactory Windows.Devices.Nothing: HRESULT 0x80040154");
    return ok();
  });
  EXPECT_TRUE(s);
}

TEST_F(Activation, FactoryOfARegisteredClass) {
  Status s = withRT([]() -> Status {
    Result<comRef> f = factory("Windows.Storage.Streams.Buffer", iid::IBufferFactory);
    EXPECT_TRUE(f);
    Result<comRef> wrong = factory("Windows.Storage.Streams.Buffer", iid::IBuffer);
    EXPECT_EQ(wrong.error().text,
              "RoGetActivationFactory Windows.Storage.Streams.Buffer: HRESULT 0x80004002 (E_NOINTERFACE)");
    return ok();
  });
  EXPECT_TRUE(s);
}

TEST_F(Activation, InstanceQueriedForTheInterface) {
  std::shared_ptr<sim::probe> calls;
  sim::registerClass("Test.Closable",
                     sim::simClass{nullptr, [&](void** out) -> HRESULT {
                                     *out = sim::fakeInspectable("Test.Closable", true, &calls).detach().p;
                                     return 0;
                                   }});
  Status s = withRT([]() -> Status {
    Result<comRef> c = activate("Test.Closable", iid::IClosable);
    EXPECT_TRUE(c);
    Result<comRef> no = activate("Test.Closable", iid::IBuffer);
    EXPECT_EQ(no.error().text, "WinRT slot 0: HRESULT 0x80004002 (E_NOINTERFACE)");
    return ok();
  });
  EXPECT_TRUE(s);
  EXPECT_EQ(calls->count("destroyed"), 1);  // the second instance, released after the failed query
}

TEST_F(Activation, ClassNameWithNul) {
  Status s = withRT([]() -> Status {
    EXPECT_EQ(activate(std::string_view("A\0B", 3), iid::IClosable).error().text, "invalid argument");
    EXPECT_EQ(factory(std::string_view("A\0B", 3), iid::IClosable).error().text, "invalid argument");
    return ok();
  });
  EXPECT_TRUE(s);
}

}  // namespace
}  // namespace tavo
