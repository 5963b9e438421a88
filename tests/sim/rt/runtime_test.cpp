// The simulated Windows Runtime core: ledger, classes, apartments, strings, fake objects.
#include "sim/rt/runtime.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <tuple>

#include "sim/rt/fake.h"
#include "sim/rt/fakes.h"
#include "sim/rt/gtest.h"
#include "sim/rt/ledger.h"
#include "winrt/com.h"
#include "winrt/delegate.h"
#include "winrt/iid.h"
#include "winrt/runtime.h"

namespace tavo::sim {
namespace {

class Runtime : public simTest {
 protected:
  Runtime() : simTest(simEnv::noClock) {}
};

TEST_F(Runtime, LedgerNamesWhatLeaked) {
  const platformTable& p = platform();
  HSTRING h = makeHString(std::string_view("left behind"));
  void* block = p.CoTaskMemAlloc(16);
  comRef obj = fakeInspectable("Test.Leaky", false);
  EXPECT_EQ(ledgerReport(),
            "leaked 1 object: Test.Leaky\n"
            "leaked 1 HSTRING: \"left behind\"\n"
            "leaked 1 CoTaskMem block: 16 bytes");
  p.WindowsDeleteString(h);
  p.CoTaskMemFree(block);
  obj.reset();
  EXPECT_EQ(ledgerReport(), "");
}

TEST_F(Runtime, DoubleDeleteIsAMisuse) {
  HSTRING h = makeHString(std::string_view("once"));
  platform().WindowsDeleteString(h);
  platform().WindowsDeleteString(h);
  EXPECT_EQ(ledgerReport(), "misuse: HSTRING freed but not live");
  ledgerClear();
}

TEST_F(Runtime, ApartmentLeftInitialisedIsALeak) {
  ASSERT_EQ(platform().RoInitialize(roInitMultithreaded), 0);
  EXPECT_EQ(platform().RoInitialize(roInitMultithreaded), 1);  // S_FALSE: already initialised
  platform().RoUninitialize();
  EXPECT_EQ(ledgerReport(), "leaked 1 apartment: MTA");
  platform().RoUninitialize();
  EXPECT_EQ(ledgerReport(), "");
}

TEST_F(Runtime, ActivationNeedsAnApartment) {
  registerClass("Test.Thing", simClass{nullptr, [](void** out) -> HRESULT {
                                         *out = fakeInspectable("Test.Thing", false).detach().p;
                                         return 0;
                                       }});
  Result<comRef> outside = activate("Test.Thing", iid::IInspectable);
  EXPECT_EQ(outside.error().text, "RoActivateInstance Test.Thing: HRESULT 0x800401F0");
  Status s = withRT([]() -> Status {
    Result<comRef> t = activate("Test.Thing", iid::IInspectable);
    EXPECT_TRUE(t);
    unregisterClass("Test.Thing");
    EXPECT_EQ(activate("Test.Thing", iid::IInspectable).error().text,
              "RoActivateInstance Test.Thing: HRESULT 0x80040154");
    return ok();
  });
  EXPECT_TRUE(s);
}

TEST_F(Runtime, InspectableBasics) {
  comRef b = fakeBuffer({1, 2, 3});
  EXPECT_EQ(b->getText(slot::IInspectable::GetRuntimeClassName).value(), "Windows.Storage.Streams.Buffer");
  uint32_t n = 0;
  guid* ids = nullptr;
  ASSERT_TRUE((b->invoke<uint32_t*, guid**>(slot::IInspectable::GetIids, &n, &ids)));
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(ids[0], iid::IBuffer);
  EXPECT_EQ(ids[1], iid::IBufferByteAccess);
  platform().CoTaskMemFree(ids);
  // IBufferByteAccess is a plain COM interface: its identity is still the object's.
  Result<comRef> access = b->query(iid::IBufferByteAccess);
  ASSERT_TRUE(access);
  EXPECT_EQ((*access)->query(iid::IUnknown).value().raw(), b->query(iid::IUnknown).value().raw());
  EXPECT_EQ(fake::from(b.raw())->refs(), 2u);
}

TEST_F(Runtime, VectorViewHandsOutReferences) {
  std::shared_ptr<probe> item;
  std::vector<comRef> items;
  items.push_back(fakeInspectable("Test.Item", false, &item));
  items.push_back(fakeInspectable("Test.Item", false));
  comRef v = fakeVectorView(std::move(items), {.failingItems = {1}});
  EXPECT_EQ(v->get<uint32_t>(slot::IVectorView::get_Size).value(), 2u);
  Result<comRef> first = v->getRef<uint32_t>(slot::IVectorView::GetAt, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(v->getRef<uint32_t>(slot::IVectorView::GetAt, 1).error().text, "WinRT slot 6: HRESULT 0x80004005");
  EXPECT_EQ(v->getRef<uint32_t>(slot::IVectorView::GetAt, 2).error().text, "WinRT slot 6: HRESULT 0x8000000B");
  v.reset();
  EXPECT_EQ(item->count("destroyed"), 0);  // the caller's reference keeps it
  first->reset();
  EXPECT_EQ(item->count("destroyed"), 1);
}

TEST_F(Runtime, GuidVector) {
  comRef v = fakeGuidVector({otaTXUUID, otaServiceUUID});
  EXPECT_EQ(v->get<uint32_t>(slot::IVector::get_Size).value(), 2u);
  EXPECT_EQ((v->get<guid, uint32_t>(slot::IVector::GetAt, 1).value()), otaServiceUUID);
}

TEST_F(Runtime, ConfigurationManagerDefaults) {
  const platformTable& p = platform();
  uint32_t n = 0;
  EXPECT_EQ(p.CM_Get_Device_ID_List_SizeW(&n, u"BTHLE", cmGetIDListFilterEnumerator), crSuccess);
  EXPECT_EQ(n, 1u);
  char16_t buf[4] = {u'x', u'x'};
  EXPECT_EQ(p.CM_Get_Device_ID_ListW(u"BTHLE", buf, 4, cmGetIDListFilterEnumerator), crSuccess);
  EXPECT_EQ(buf[0], 0);
  DEVINST node = 7;
  EXPECT_EQ(p.CM_Locate_DevNodeW(&node, u"BTHLE\\X", cmLocateDevnodePhantom), crNoSuchDevnode);
  setCMHooks({.locate = [](DEVINST* n, const char16_t*, uint32_t) -> CONFIGRET {
    *n = 42;
    return crSuccess;
  }});
  EXPECT_EQ(p.CM_Locate_DevNodeW(&node, u"BTHLE\\X", cmLocateDevnodePhantom), crSuccess);
  EXPECT_EQ(node, 42u);
  p.SetThreadExecutionState(esContinuous | esSystemRequired);
  EXPECT_EQ(executionState(), esContinuous | esSystemRequired);
}

// A system of its own for the hosted runtime: strings and blocks counted, apartments counted.
struct systemStub {
  struct string {
    std::u16string text;
  };
  static inline int strings = 0, deletes = 0, blocks = 0, apartments = 0;
  static HRESULT TAVO_STDCALL roInitialize(int32_t) {
    ++apartments;
    return 0;
  }
  static void TAVO_STDCALL roUninitialize() { --apartments; }
  static HRESULT TAVO_STDCALL createString(const char16_t* text, uint32_t n, HSTRING* out) {
    ++strings;
    *out = new string{std::u16string(text, n)};
    return 0;
  }
  static HRESULT TAVO_STDCALL deleteString(HSTRING h) {
    ++deletes;
    delete static_cast<string*>(h);
    return 0;
  }
  static const char16_t* TAVO_STDCALL rawBuffer(HSTRING h, uint32_t* n) {
    *n = uint32_t(static_cast<string*>(h)->text.size());
    return static_cast<string*>(h)->text.c_str();
  }
  static void* TAVO_STDCALL alloc(size_t n) {
    ++blocks;
    return std::malloc(n);
  }
  static void TAVO_STDCALL release(void* p) {
    --blocks;
    std::free(p);
  }
  static platformTable table() {
    strings = deletes = blocks = apartments = 0;
    platformTable t{};
    t.RoInitialize = roInitialize;
    t.RoUninitialize = roUninitialize;
    t.WindowsCreateString = createString;
    t.WindowsDeleteString = deleteString;
    t.WindowsGetStringRawBuffer = rawBuffer;
    t.CoTaskMemAlloc = alloc;
    t.CoTaskMemFree = release;
    return t;
  }
};

class Hosted : public Runtime {
 protected:
  platformTable system = systemStub::table();
  scopedPlatform use{hostedPlatform(system)};
};

// What the fakes hand out is the system's, so the program can delete it there; the ledger keeps
// it until the host takes it out.
TEST_F(Hosted, StringsHandedOutAreTheSystems) {
  HSTRING h = makeHString(std::string_view("handed out"));
  EXPECT_EQ(systemStub::strings, 1);
  EXPECT_EQ(ledgerReport(), "leaked 1 HSTRING: \"handed out\"");
  EXPECT_EQ(hstringText(h), u"handed out");
  systemStub::deleteString(h);  // the program deletes it inside the system
  EXPECT_EQ(ledgerEntries(kind::hstring), std::vector<const void*>{h});
  ledgerRemove(kind::hstring, h);  // the host found it deleted
}

TEST_F(Hosted, ProgramStringsAreReadFromTheSystem) {
  HSTRING h = nullptr;
  ASSERT_EQ(platform().WindowsCreateString(u"from the program", 16, &h), 0);
  EXPECT_EQ(hstringText(h), u"from the program");  // not in the ledger, still readable
  EXPECT_EQ(platform().WindowsDeleteString(h), 0);
  EXPECT_EQ(systemStub::deletes, 1);
  EXPECT_EQ(ledgerReport(), "");  // no misuse: the ledger never held it
}

TEST_F(Hosted, ApartmentsAndBlocksAreTheSystems) {
  registerClass("Test.Thing", simClass{nullptr, [](void** out) -> HRESULT {
                                         *out = fakeInspectable("Test.Thing", false).detach().p;
                                         return 0;
                                       }});
  // The system checked the caller's apartment before it came here.
  EXPECT_TRUE(activate("Test.Thing", iid::IInspectable));
  EXPECT_TRUE(withRT([] { return ok(); }));
  EXPECT_EQ(systemStub::apartments, 0);
  EXPECT_EQ(apartmentDepth(), 0);
  void* block = platform().CoTaskMemAlloc(8);
  EXPECT_EQ(systemStub::blocks, 1);
  EXPECT_EQ(ledgerCount(kind::taskMem), 0);  // blocks enter the ledger through the host only
  platform().CoTaskMemFree(block);
  EXPECT_EQ(systemStub::blocks, 0);
}

TEST_F(Hosted, ResetGivesTheRuntimeItsOwnStringsBack) {
  resetRuntime();
  registerBufferClass();
  HSTRING h = makeHString(std::string_view("own"));
  EXPECT_EQ(systemStub::strings, 0);
  simPlatform().WindowsDeleteString(h);
}

TEST_F(Runtime, ClassesByName) {
  registerClass("Test.B", simClass{[](const guid&, void** out) -> HRESULT {
                                     *out = fakeInspectable("Test.B", false).detach().p;
                                     return 0;
                                   },
                                   nullptr});
  EXPECT_EQ(registeredClasses(), (std::vector<std::string>{"Test.B", "Windows.Storage.Streams.Buffer"}));
  void* out = reinterpret_cast<void*>(uintptr_t(1));
  EXPECT_EQ(activateClass("Test.B", &out), hresult::classNotReg);  // no default constructor
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(classFactory("Test.B", iid::IInspectable, &out), 0);
  comRef::adopt(out).reset();
  EXPECT_EQ(classFactory("Test.None", iid::IInspectable, &out), hresult::classNotReg);
}

TEST_F(Runtime, TimerPeriodsAreMatchedLikeWindowsMatchesThem) {
  const platformTable& p = platform();
  EXPECT_EQ(p.timeBeginPeriod(1), timerrNoError);
  EXPECT_EQ(p.timeBeginPeriod(1), timerrNoError);  // nested, as Windows allows
  EXPECT_EQ(p.timeBeginPeriod(0), timerrNoCanDo);
  EXPECT_EQ(p.timeEndPeriod(1), timerrNoError);
  EXPECT_EQ(ledgerReport(), "leaked 1 timer period: timeBeginPeriod(1)");
  EXPECT_EQ(p.timeEndPeriod(1), timerrNoError);
  EXPECT_EQ(ledgerReport(), "");
  EXPECT_EQ(p.timeEndPeriod(1), timerrNoCanDo);
  EXPECT_EQ(ledgerReport(), "misuse: timeEndPeriod(1) without timeBeginPeriod");
  EXPECT_EQ(timerPeriodCalls(),
            (std::vector<timerPeriodCall>{{true, 1}, {true, 1}, {true, 0}, {false, 1}, {false, 1}, {false, 1}}));
  ledgerClear();

  // A period raised as 2 is not ended by an end of 1.
  EXPECT_EQ(p.timeBeginPeriod(2), timerrNoError);
  EXPECT_EQ(p.timeEndPeriod(1), timerrNoCanDo);
  EXPECT_EQ(p.timeEndPeriod(2), timerrNoError);
  refuseTimerPeriods(true);
  EXPECT_EQ(p.timeBeginPeriod(1), timerrNoCanDo);
  EXPECT_EQ(ledgerCount(kind::timerPeriod), 0);
  ledgerClear();
}

// The apartment's users are its threads and its pins; when the last goes, nothing that lives in
// the apartment may be alive.
TEST_F(Runtime, TheMTAEndsWithItsLastUser) {
  struct Case {
    const char* name;
    bool pinned;
    bool otherThread;  // another thread is in the apartment meanwhile
    bool object;       // a platform object is alive
    bool handler;      // a delegate of the program is alive
    const char* misuse;
  } cases[] = {
      {"nothing alive", false, false, false, false, ""},
      {"an object", false, false, true, false,
       "misuse: the multithreaded apartment ended with 1 object alive: Test.Thing"},
      {"a delegate", false, false, false, true, "misuse: the multithreaded apartment ended with 1 delegate alive"},
      {"both", false, false, true, true,
       "misuse: the multithreaded apartment ended with 1 object and 1 delegate alive: Test.Thing"},
      {"another thread still in it", false, true, true, true, ""},
      {"pinned", true, false, true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetRuntime();
    ledgerClear();
    mtaCookie cookie = nullptr;
    if (c.pinned) {
      ASSERT_EQ(platform().CoIncrementMTAUsage(&cookie), hresult::ok);
      EXPECT_NE(cookie, nullptr);
    }
    comRef obj = c.object ? fakeInspectable("Test.Thing", false) : comRef();
    Result<comRef> handler = c.handler ? newDelegate([](com) {}, iid::IInspectable) : Result<comRef>(comRef());
    ASSERT_TRUE(handler);
    std::mutex mu;
    std::condition_variable cv;
    int stage = 0;  // 1: the other thread is in; 2: it may leave
    std::thread other;
    if (c.otherThread) {
      other = std::thread([&] {
        platform().RoInitialize(roInitMultithreaded);
        {
          std::unique_lock lk(mu);
          stage = 1;
          cv.notify_all();
          cv.wait(lk, [&] { return stage == 2; });
        }
        platform().RoUninitialize();
      });
      std::unique_lock lk(mu);
      cv.wait(lk, [&] { return stage == 1; });
    }
    const int before = mtaUserCount();
    EXPECT_TRUE(withRT([&]() -> Status {
      EXPECT_EQ(mtaUserCount(), before + 1);
      EXPECT_EQ(platform().RoInitialize(roInitMultithreaded), hresult::falseOk);  // the same user
      EXPECT_EQ(mtaUserCount(), before + 1);
      platform().RoUninitialize();
      return ok();
    }));
    EXPECT_EQ(mtaUserCount(), before);
    const std::string report = ledgerReport();
    EXPECT_EQ(report.substr(std::min(report.find("misuse"), report.size())), c.misuse);
    obj.reset();
    handler->reset();
    if (other.joinable()) {
      {
        std::lock_guard lk(mu);
        stage = 2;
      }
      cv.notify_all();
      other.join();
    }
    EXPECT_EQ(ledgerReport(), c.misuse) << "the last user left with nothing alive";
    EXPECT_EQ(mtaUserCount(), c.pinned ? 1 : 0);
    EXPECT_EQ(mtaPinCount(), c.pinned ? 1 : 0);
  }
  ledgerClear();
}

// A worker of an earlier test, still in the apartment when the runtime was reset, leaves a count
// the reset has dropped already.
TEST_F(Runtime, AThreadFromBeforeAResetCountsNoMore) {
  std::mutex mu;
  std::condition_variable cv;
  int stage = 0;  // 1: the old thread is in; 2: it may leave; 3: it left
  std::thread old([&] {
    platform().RoInitialize(roInitMultithreaded);
    std::unique_lock lk(mu);
    stage = 1;
    cv.notify_all();
    cv.wait(lk, [&] { return stage == 2; });
    platform().RoUninitialize();
    stage = 3;
    cv.notify_all();
  });
  {
    std::unique_lock lk(mu);
    cv.wait(lk, [&] { return stage == 1; });
  }
  resetRuntime();
  EXPECT_EQ(mtaUserCount(), 0);
  ASSERT_EQ(platform().RoInitialize(roInitMultithreaded), hresult::ok);
  {
    std::unique_lock lk(mu);
    stage = 2;
    cv.notify_all();
    cv.wait(lk, [&] { return stage == 3; });
  }
  old.join();
  EXPECT_EQ(mtaUserCount(), 1);
  platform().RoUninitialize();
  EXPECT_EQ(mtaUserCount(), 0);
}

TEST_F(Runtime, WindowsVersionAsRtlGetVersionTellsIt) {
  struct Case {
    uint32_t size;
    int32_t status;
  } cases[] = {{276, statusSuccess}, {284, statusSuccess}, {0, int32_t(0xC000000D)}, {148, int32_t(0xC000000D)}};
  for (const Case& c : cases) {
    osVersionInfo v{.size = c.size};
    EXPECT_EQ(platform().RtlGetVersion(&v), c.status) << c.size;
    if (c.status != statusSuccess) continue;
    EXPECT_EQ(v.size, c.size);
    EXPECT_EQ(std::tuple(v.major, v.minor, v.build, v.platformId), std::tuple(10u, 0u, 19045u, 2u));
  }
  setWindowsVersion(10, 0, 14393);
  osVersionInfo v{.size = sizeof v};
  ASSERT_EQ(platform().RtlGetVersion(&v), statusSuccess);
  EXPECT_EQ(v.build, 14393u);
  resetRuntime();
  ASSERT_EQ(platform().RtlGetVersion(&v), statusSuccess);
  EXPECT_EQ(v.build, 19045u);
  EXPECT_LT(platform().RtlGetVersion(nullptr), 0);
}

TEST(Platform, UninstalledTableFails) {
  const platformTable* prev = setPlatform(nullptr);  // the failing table
  const platformTable& p = platform();
  HSTRING h = reinterpret_cast<HSTRING>(uintptr_t(1));
  EXPECT_LT(p.WindowsCreateString(u"x", 1, &h), 0);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(p.CoTaskMemAlloc(8), nullptr);
  EXPECT_EQ(p.timeBeginPeriod(1), timerrNoCanDo);
  EXPECT_EQ(withRT([]() -> Status { return ok(); }).error().text, "RoInitialize(MTA): HRESULT 0x80004001");
  mtaCookie cookie = &h;
  EXPECT_EQ(p.CoIncrementMTAUsage(&cookie), hresult::notImpl);
  EXPECT_EQ(cookie, nullptr);
  EXPECT_EQ(pinMTA().error().text, "CoIncrementMTAUsage: HRESULT 0x80004001");
  osVersionInfo v{.size = sizeof v};
  EXPECT_LT(p.RtlGetVersion(&v), 0);
  setPlatform(prev);
}

}  // namespace
}  // namespace tavo::sim
