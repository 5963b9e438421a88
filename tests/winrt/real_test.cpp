// The real platform seam under Wine: the runtime starts, strings and memory work, and the
// Bluetooth classes are missing, reported as errors rather than crashes.
#include "win/platform/real.h"

#include <gtest/gtest.h>

#include <atomic>

#include "winrt/delegate.h"
#include "winrt/iid.h"
#include "winrt/runtime.h"

namespace tavo {
namespace {

// The real table with a count of what is outstanding: strings, task memory, apartments.
struct counts {
  static inline std::atomic<int> strings{0}, blocks{0}, apartments{0};
  static HRESULT TAVO_STDCALL roInitialize(int32_t t) {
    HRESULT r = windowsPlatform().RoInitialize(t);
    if (r >= 0) ++apartments;
    return r;
  }
  static void TAVO_STDCALL roUninitialize() {
    --apartments;
    windowsPlatform().RoUninitialize();
  }
  static HRESULT TAVO_STDCALL createString(const char16_t* s, uint32_t n, HSTRING* out) {
    HRESULT r = windowsPlatform().WindowsCreateString(s, n, out);
    if (r >= 0 && *out) ++strings;
    return r;
  }
  static HRESULT TAVO_STDCALL deleteString(HSTRING h) {
    if (h) --strings;
    return windowsPlatform().WindowsDeleteString(h);
  }
  static void* TAVO_STDCALL alloc(size_t n) {
    void* p = windowsPlatform().CoTaskMemAlloc(n);
    if (p) ++blocks;
    return p;
  }
  static void TAVO_STDCALL release(void* p) {
    if (p) --blocks;
    windowsPlatform().CoTaskMemFree(p);
  }
  static platformTable table() {
    platformTable t = windowsPlatform();
    t.RoInitialize = roInitialize;
    t.RoUninitialize = roUninitialize;
    t.WindowsCreateString = createString;
    t.WindowsDeleteString = deleteString;
    t.CoTaskMemAlloc = alloc;
    t.CoTaskMemFree = release;
    return t;
  }
};

class Real : public ::testing::Test {
 protected:
  Real() : table_(counts::table()), use_(table_) {}
  ~Real() override {
    EXPECT_EQ(counts::strings, 0);
    EXPECT_EQ(counts::blocks, 0);
    EXPECT_EQ(counts::apartments, 0);
  }
  platformTable table_;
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

// winmm is taken from System32 at run time (it is no KnownDLL, so it is not imported): its timer
// calls are found and answer as Windows documents them.
TEST(RealTimer, PeriodsComeFromWinmm) {
  const platformTable& p = windowsPlatform();
  ASSERT_EQ(p.timeBeginPeriod(1), timerrNoError);
  EXPECT_EQ(p.timeEndPeriod(1), timerrNoError);
  EXPECT_EQ(p.timeBeginPeriod(0), timerrNoCanDo);
}

}  // namespace
}  // namespace tavo
