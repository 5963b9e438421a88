// Waiting for asynchronous operations against the simulated clock.
#include "winrt/async.h"

#include <gtest/gtest.h>

#include "sim/rt/fakes.h"
#include "sim/rt/gtest.h"
#include "winrt/slots.h"

namespace tavo {
namespace {

using sim::asyncPlan;

class Async : public sim::simTest {};

TEST_F(Async, Outcomes) {
  struct {
    const char* name;
    asyncPlan plan;
    Duration limit;
    std::string error;  // "" success
    Duration waited;
    int statusReads;
    int cancels;
  } cases[] = {
      {"at once", {}, 20s, "", 0ms, 1, 0},
      {"after 12 ms", {.delay = 12ms}, 20s, "", 15ms, 4, 0},
      {"error",
       {.status = 3, .errorCode = HRESULT(0x80070490)},
       20s,
       "WinRT async status 3, HRESULT 0x80070490",
       0ms,
       1,
       0},
      {"canceled",
       {.delay = 5ms, .status = 2, .errorCode = HRESULT(0x800704C7)},
       20s,
       "WinRT async status 2, HRESULT 0x800704C7",
       5ms,
       2,
       0},
      {"error code unreadable",
       {.status = 3, .errorCode = 7, .errorCodeResult = hresult::fail},
       20s,
       "WinRT async status 3, HRESULT 0x00000000",
       0ms,
       1,
       0},
      {"unknown status", {.status = 7}, 20s, "неизвестный AsyncStatus 7", 0ms, 1, 0},
      {"never", {.delay = sim::neverCompletes}, 15s, "тайм-аут Windows BLE (15s)", 15005ms, 3002, 1},
      {"late but complete", {.delay = 15005ms}, 15s, "", 15005ms, 3002, 0},
      {"status unreadable", {.statusResult = hresult::fail}, 20s, "WinRT slot 7: HRESULT 0x80004005", 0ms, 1, 0},
      {"results unreadable",
       {.resultsResult = HRESULT(0x80070005)},
       20s,
       "WinRT slot 8: HRESULT 0x80070005",
       0ms,
       1,
       0},
      {"no IAsyncInfo", {.noAsyncInfo = true}, 20s, "WinRT slot 0: HRESULT 0x80004002 (E_NOINTERFACE)", 0ms, 0, 0},
  };
  for (auto& c : cases) {
    std::shared_ptr<sim::probe> calls;
    TimePoint start = clock().now();
    Result<int32_t> r = waitResult<int32_t>(sim::fakeAsync32(c.plan, 42, &calls), c.limit);
    EXPECT_EQ(r ? "" : r.error().text, c.error) << c.name;
    if (r) {
      EXPECT_EQ(*r, 42) << c.name;
    }
    EXPECT_EQ(clock().now() - start, c.waited) << c.name;
    EXPECT_EQ(calls->count("get_Status"), c.statusReads) << c.name;
    EXPECT_EQ(calls->count("Cancel"), c.cancels) << c.name;
    EXPECT_EQ(calls->count("Close"), 0) << c.name;
    EXPECT_EQ(calls->count("destroyed"), 1) << c.name;  // both references released, once each
  }
}

TEST_F(Async, PointerResultBelongsToTheCaller) {
  std::shared_ptr<sim::probe> op, item;
  comRef result = sim::fakeInspectable("Test.Result", false, &item);
  void* raw = result.raw();
  Result<comRef> r = waitResult<comRef>(sim::fakeAsync({.delay = 30ms}, std::move(result), &op), 20s);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->raw(), raw);
  EXPECT_EQ(op->count("destroyed"), 1);
  EXPECT_EQ(item->count("destroyed"), 0);
  r->reset();
  EXPECT_EQ(item->count("destroyed"), 1);
}

TEST_F(Async, EmptyOperation) {
  EXPECT_EQ(waitResult<comRef>(comRef(), 1s).error().text, "пустая асинхронная операция");
}

// A made-up interface with one method at slot 6 that starts an operation, as
// IGattCharacteristic WriteValueWithOptionAsync does.
struct IStarter {
  static constexpr const char* name = "IStarter";
  static constexpr int first = 6;
  static constexpr int size = 7;
  static constexpr bool inspectable = true;
};

struct fakeStarter : sim::fake {
  fakeStarter() : fake("Test.Starter") { implement(starterIID, table); }
  static HRESULT TAVO_STDCALL start(void* self, void* value, int32_t option, void** out) {
    auto& s = fake::self<fakeStarter>(self);
    s.value = value;
    s.option = option;
    *out = nullptr;
    if (s.refuse) return HRESULT(0x80070005);
    if (!s.empty) *out = sim::fakeAsync32({.delay = 10ms}, abi::GattCommunicationStatus::Unreachable).detach().p;
    return 0;
  }
  static inline const sim::vtable<IStarter> table{{slotOf<IStarter>(6), &start}};
  static constexpr guid starterIID = G("5a5a5a5a-0000-0000-0000-000000000001");
  void* value = nullptr;
  int32_t option = -1;
  bool refuse = false;
  bool empty = false;
};

TEST_F(Async, CallAndWait) {
  comRef s = sim::makeFake<fakeStarter>(fakeStarter::starterIID);
  auto& st = sim::fake::self<fakeStarter>(s.raw());
  int marker = 0;
  Result<int32_t> r = async<int32_t, void*, int32_t>(s.get(), 6, 5s, &marker, 1);
  EXPECT_EQ(r.value(), abi::GattCommunicationStatus::Unreachable);
  EXPECT_EQ(st.value, &marker);
  EXPECT_EQ(st.option, 1);
  st.empty = true;
  EXPECT_EQ((async<int32_t, void*, int32_t>(s.get(), 6, 5s, nullptr, 0).error().text), "пустая асинхронная операция");
  st.refuse = true;
  EXPECT_EQ((async<comRef, void*, int32_t>(s.get(), 6, 5s, nullptr, 0).error().text),
            "WinRT slot 6: HRESULT 0x80070005");
}

}  // namespace
}  // namespace tavo
