// Event-handler objects as the platform sees them: their table, counts and callbacks.
#include "winrt/delegate.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/format.h"
#include "sim/rt/event.h"
#include "sim/rt/fakes.h"
#include "sim/rt/gtest.h"
#include "sim/rt/ledger.h"
#include "sim/rt/runtime.h"
#include "winrt/iid.h"
#include "winrt/slots.h"

namespace tavo {
namespace {

class Delegate : public sim::simTest {
 protected:
  const guid handlerIID = eventIIDs().watcherReceivedIID;
  // The platform's calls, through the object's own table.
  static HRESULT qi(void* obj, const guid* iid, void** out) {
    return vcall<HRESULT(const guid*, void**)>(obj, 0, iid, out);
  }
  static uint32_t addRef(void* obj) { return vcall<uint32_t()>(obj, 1); }
  static uint32_t release(void* obj) { return vcall<uint32_t()>(obj, 2); }
  static HRESULT invoke(void* obj, void* sender, void* args) {
    return vcall<HRESULT(void*, void*)>(obj, 3, sender, args);
  }
};

TEST_F(Delegate, AnswersItsOwnInterfaces) {
  comRef d = newDelegate([](com) {}, handlerIID).value();
  for (const guid& want : {handlerIID, iid::IUnknown, iid::IAgileObject}) {
    uint32_t before = delegateRefs(d.get());
    void* out = nullptr;
    EXPECT_EQ(qi(d.raw(), &want, &out), 0);
    EXPECT_EQ(out, d.raw());
    EXPECT_EQ(delegateRefs(d.get()), before + 1);
    release(out);
  }
  EXPECT_TRUE(d->rejectedIIDs().empty());
}

TEST_F(Delegate, RemembersTheFirst16RefusedIIDs) {
  comRef d = newDelegate([](com) {}, handlerIID).value();
  std::vector<guid> asked;
  for (uint32_t i = 0; i < 17; ++i) {
    guid g = iid::IInspectable;
    g.A = i;
    asked.push_back(g);
    void* out = reinterpret_cast<void*>(uintptr_t(1));
    EXPECT_EQ(qi(d.raw(), &g, &out), hresult::noInterface);
    EXPECT_EQ(out, nullptr);
  }
  asked.pop_back();
  EXPECT_EQ(d->rejectedIIDs(), asked);
  EXPECT_EQ(delegateRefs(d.get()), 1u);
}

TEST_F(Delegate, NullPointersAreRefusedUntouched) {
  comRef d = newDelegate([](com) {}, handlerIID).value();
  void* out = reinterpret_cast<void*>(uintptr_t(1));
  EXPECT_EQ(qi(d.raw(), nullptr, &out), hresult::pointer);
  EXPECT_EQ(out, reinterpret_cast<void*>(uintptr_t(1)));
  EXPECT_EQ(qi(d.raw(), &iid::IClosable, nullptr), hresult::pointer);
  EXPECT_TRUE(d->rejectedIIDs().empty());
}

TEST_F(Delegate, LivesUntilTheLastRelease) {
  comRef d = newDelegate([](com) {}, handlerIID).value();
  void* obj = d.detach().p;
  void* out = nullptr;
  ASSERT_EQ(qi(obj, &handlerIID, &out), 0);
  EXPECT_EQ(delegateRefs(com(obj)), 2u);
  EXPECT_EQ(release(obj), 1u);
  EXPECT_EQ(sim::ledgerCount(sim::kind::taskMem), 1);
  EXPECT_EQ(release(obj), 0u);
  EXPECT_EQ(sim::ledgerCount(sim::kind::taskMem), 0);  // the block is freed
  // The address is no longer a delegate: the entries answer neutrally without touching it.
  EXPECT_EQ(delAddRef(obj), 0u);
  EXPECT_EQ(delRelease(obj), 0u);
  EXPECT_EQ(delQI(obj, &handlerIID, &out), hresult::noInterface);
  EXPECT_EQ(delInvoke(obj, nullptr, obj), 0);
  EXPECT_TRUE(rejectedIIDs(com(obj)).empty());
}

TEST_F(Delegate, InvokeCallsBackWithTheArguments) {
  std::vector<void*> seen;
  comRef d = newDelegate([&](com args) { seen.push_back(args.p); }, handlerIID).value();
  comRef args = sim::fakeInspectable("Test.Args", false);
  EXPECT_EQ(invoke(d.raw(), nullptr, args.raw()), 0);
  EXPECT_EQ(invoke(d.raw(), args.raw(), nullptr), 0);  // no arguments: no call
  EXPECT_EQ(seen, std::vector<void*>{args.raw()});
}

// Events whose arguments are a plain IInspectable may pass none; the sender is what matters.
TEST_F(Delegate, SenderFormIsCalledWithoutArguments) {
  std::vector<std::pair<void*, void*>> seen;
  comRef d = newSenderDelegate([&](com sender, com args) { seen.emplace_back(sender.p, args.p); }, handlerIID).value();
  comRef sender = sim::fakeInspectable("Test.Sender", false);
  comRef args = sim::fakeInspectable("Test.Args", false);
  EXPECT_EQ(invoke(d.raw(), sender.raw(), nullptr), 0);
  EXPECT_EQ(invoke(d.raw(), sender.raw(), args.raw()), 0);
  EXPECT_EQ(invoke(d.raw(), nullptr, args.raw()), 0);  // no sender: no call
  EXPECT_EQ(seen, (std::vector<std::pair<void*, void*>>{{sender.raw(), nullptr}, {sender.raw(), args.raw()}}));
  void* self = d.detach().p;
  EXPECT_EQ(release(self), 0u);  // the callback's captures go with the last reference
  EXPECT_EQ(delInvoke(self, sender.raw(), nullptr), 0);
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(Delegate, CallbackFailureBecomesEFail) {
  int calls = 0;
  comRef d = newDelegate(
                 [&](com) {
                   if (++calls == 1) throw std::runtime_error("boom");
                 },
                 handlerIID)
                 .value();
  comRef args = sim::fakeInspectable("Test.Args", false);
  EXPECT_EQ(invoke(d.raw(), nullptr, args.raw()), hresult::fail);
  EXPECT_EQ(invoke(d.raw(), nullptr, args.raw()), 0);  // still usable
  EXPECT_EQ(calls, 2);
}

TEST_F(Delegate, CallbackRunsOutsideTheLock) {
  // A callback that calls into the delegate entries (as a subscriber removing itself does)
  // would deadlock if the lock were held.
  void* self = nullptr;
  uint32_t seenRefs = 0;
  comRef d = newDelegate(
                 [&](com) {
                   delAddRef(self);
                   seenRefs = delRelease(self);
                 },
                 handlerIID)
                 .value();
  self = d.raw();
  comRef args = sim::fakeInspectable("Test.Args", false);
  EXPECT_EQ(invoke(d.raw(), nullptr, args.raw()), 0);
  EXPECT_EQ(seenRefs, 1u);
}

TEST_F(Delegate, InvokedFromPlatformThreads) {
  std::mutex mu;
  int calls = 0;
  comRef d = newDelegate(
                 [&](com) {
                   std::lock_guard lk(mu);
                   ++calls;
                 },
                 handlerIID)
                 .value();
  // The platform holds its own reference while events arrive.
  void* held = nullptr;
  ASSERT_EQ(qi(d.raw(), &handlerIID, &held), 0);
  for (int i = 1; i <= 3; ++i)
    env.clock().after(i * 100ms, [held] {
      comRef args = sim::fakeInspectable("Test.Args", false);
      invoke(held, nullptr, args.raw());
    });
  env.clock().after(400ms, [held] { release(held); });
  clock().sleepFor(1s);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(delegateRefs(d.get()), 1u);
}

TEST_F(Delegate, AllocationFailure) {
  sim::failTaskMemAlloc(true);
  Result<comRef> d = newDelegate([](com) {}, handlerIID);
  sim::failTaskMemAlloc(false);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().text, "CoTaskMemAlloc: event delegate");
}

// A made-up watcher-like interface with one event at slots 6 (add) and 7 (remove).
struct ITicker {
  static constexpr const char* name = "ITicker";
  static constexpr int first = 6;
  static constexpr int size = 8;
  static constexpr bool inspectable = true;
};

struct fakeTicker : sim::fake {
  fakeTicker() : fake("Test.Ticker"), ticks(eventIIDs().watcherReceivedIID) { implement(tickerIID, table); }
  static HRESULT TAVO_STDCALL addTick(void* self, void* handler, int64_t* token) {
    return fake::self<fakeTicker>(self).ticks.add(handler, token);
  }
  static HRESULT TAVO_STDCALL removeTick(void* self, int64_t token) {
    return fake::self<fakeTicker>(self).ticks.remove(token);
  }
  static inline const sim::vtable<ITicker> table{{slotOf<ITicker>(6), &addTick}, {slotOf<ITicker>(7), &removeTick}};
  static constexpr guid tickerIID = G("5a5a5a5a-0000-0000-0000-000000000002");
  sim::eventSource ticks;
};

TEST_F(Delegate, SubscriptionDeliversFromPlatformThreads) {
  comRef ticker = sim::makeFake<fakeTicker>(fakeTicker::tickerIID);
  auto& t = sim::fake::self<fakeTicker>(ticker.raw());
  std::mutex mu;
  std::vector<std::string> seen;
  comRef handler = newDelegate(
                       [&](com args) {
                         std::lock_guard lk(mu);
                         seen.push_back(args.getText(slot::IInspectable::GetRuntimeClassName).value_or("?"));
                       },
                       handlerIID)
                       .value();
  Result<int64_t> token = ticker->get<int64_t, void*>(6, handler.raw());
  ASSERT_TRUE(token);
  EXPECT_EQ(delegateRefs(handler.get()), 2u);  // the source holds its own reference
  for (int i = 1; i <= 2; ++i)
    env.clock().after(i * 50ms,
                      [&t, i] { t.ticks.raise(nullptr, sim::fakeInspectable(fmt("Tick%d", i), false).raw()); });
  clock().sleepFor(200ms);
  EXPECT_EQ(seen, (std::vector<std::string>{"Tick1", "Tick2"}));
  EXPECT_TRUE((ticker->invoke<int64_t>(7, *token)));
  EXPECT_EQ(delegateRefs(handler.get()), 1u);
}

TEST_F(Delegate, SubscriptionWithTheWrongHandlerIID) {
  comRef ticker = sim::makeFake<fakeTicker>(fakeTicker::tickerIID);
  comRef handler = newDelegate([](com) {}, eventIIDs().valueChangedIID).value();
  Result<int64_t> token = ticker->get<int64_t, void*>(6, handler.raw());
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().text, "WinRT slot 6: HRESULT 0x80004002 (E_NOINTERFACE)");
  EXPECT_EQ(guidList(handler->rejectedIIDs()), "[90eb4eca-d465-5ea0-a61c-033c8c5ecef2]");
}

}  // namespace
}  // namespace tavo
