// The real platform seam under Wine: the runtime starts, strings and memory work, and the
// Bluetooth classes are missing, reported as errors rather than crashes.
#include <gtest/gtest.h>

#include "win/platform/real.h"
#include "winrt/delegate.h"
#include "winrt/iid.h"
#include "winrt/runtime.h"

namespace tavo {
namespace {

class Real : public ::testing::Test {
 protected:
  Real() : use_(windowsPlatform()) {}
  scopedPlatform use_;
};

TEST_F(Real, WatcherActivationFailsCleanly) {
  Status s = withRT([]() -> Status {
    Result<comRef> w = activate("Windows.Devices.Bluetooth.Advertisement.BluetoothLEAdvertisementWatcher",
                                iid::IBluetoothLEAdvertisementWatcher);
    if (w) return ok();
    return std::unexpected(w.error());
  });
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text,
            "RoActivateInstance Windows.Devices.Bluetooth.Advertisement.BluetoothLEAdvertisementWatcher: "
            "HRESULT 0x80040154");
}

TEST_F(Real, StringsRoundTrip) {
  Status s = withRT([]() -> Status {
    Result<hstringRef> h = hstring("Сканер TAVO");
    if (!h) return std::unexpected(h.error());
    EXPECT_EQ(readH(h->detach()), "Сканер TAVO");
    return ok();
  });
  EXPECT_TRUE(s) << s.error().text;
}

TEST_F(Real, DelegateOnTaskMemory) {
  Result<comRef> d = newDelegate([](com) {}, eventIIDs().valueChangedIID);
  ASSERT_TRUE(d);
  EXPECT_EQ(delegateRefs(d->get()), 1u);
  void* p = d->raw();
  d->reset();
  EXPECT_EQ(delegateRefs(com(p)), 0u);
  std::lock_guard lk(delegateLock());
  EXPECT_TRUE(delegateRegistry().empty());
}

}  // namespace
}  // namespace tavo
