// The call layer: hr, call/invoke/get through function tables, release, close, QueryInterface.
#include "winrt/com.h"

#include <gtest/gtest.h>

#include "sim/rt/fake.h"
#include "sim/rt/fakes.h"
#include "sim/rt/gtest.h"
#include "winrt/iid.h"
#include "winrt/slots.h"

namespace tavo {
namespace {

using sim::fake;

constexpr guid probeIID = G("0b5e6a4c-1111-2222-3333-444455556666");
// The made-up interface of fakeProbe: one method at each of slots 6 to 17.
struct IProbe {
  static constexpr const char* name = "IProbe";
  static constexpr int first = 6;
  static constexpr int size = 18;
  static constexpr bool inspectable = true;
};
using probeSlot = slotOf<IProbe>;

// An object whose methods take and return every argument and result type the program uses.
struct fakeProbe : fake {
  fakeProbe() : fake("Test.Probe") { implement(probeIID, table); }

  static HRESULT TAVO_STDCALL mixed(void* self, int32_t a, guid g, uint64_t u, uint8_t b, int64_t* out) {
    auto& p = fake::self<fakeProbe>(self);
    p.a = a;
    p.g = g;
    p.u = u;
    p.b = b;
    *out = int64_t(a) * 2;
    return 0;
  }
  template <class T, T v>
  static HRESULT TAVO_STDCALL getter(void*, T* out) {
    *out = v;
    return 0;
  }
  static HRESULT TAVO_STDCALL getPtr(void*, void** out) {
    *out = reinterpret_cast<void*>(uintptr_t(0x1234));
    return 0;
  }
  static HRESULT TAVO_STDCALL getGuid(void*, guid* out) {
    *out = otaServiceUUID;
    return 0;
  }
  static HRESULT TAVO_STDCALL denied(void*, uint32_t* out) {
    *out = 0;
    return HRESULT(0x80070005);
  }
  static HRESULT TAVO_STDCALL falseOk(void*) { return 1; }

  static inline const sim::vtable<IProbe> table{{probeSlot(6), &mixed},
                                                {probeSlot(7), &getter<uint8_t, 1>},
                                                {probeSlot(8), &getter<int16_t, -5>},
                                                {probeSlot(9), &getter<uint16_t, 65535>},
                                                {probeSlot(10), &getter<int32_t, -7>},
                                                {probeSlot(11), &getter<uint32_t, 0xFFFFFFFFu>},
                                                {probeSlot(12), &getter<int64_t, -(int64_t(1) << 40)>},
                                                {probeSlot(13), &getter<uint64_t, 0xAABBCCDDEEFFull>},
                                                {probeSlot(14), &getPtr},
                                                {probeSlot(15), &getGuid},
                                                {probeSlot(16), &denied},
                                                {probeSlot(17), &falseOk}};

  int32_t a = 0;
  guid g;
  uint64_t u = 0;
  uint8_t b = 0;
};

class Com : public sim::simTest {};

TEST(Hr, Codes) {
  struct {
    int64_t word;
    std::string error;
  } cases[] = {
      {0, ""},
      {1, ""},
      {0x7FFFFFFF, ""},
      {int64_t(0x80004002), "x: HRESULT 0x80004002 (E_NOINTERFACE)"},
      {int64_t(0x80070005), "x: HRESULT 0x80070005"},
      {int64_t(0xFFFFFFFF80070005), "x: HRESULT 0x80070005"},  // only the low 32 bits count
      {int64_t(0x100000000), ""},
  };
  for (auto& c : cases) {
    Status s = hr(c.word, "x");
    EXPECT_EQ(s ? "" : s.error().text, c.error) << c.word;
  }
}

TEST(Call, NilObjectCallsNothing) {
  com nil;
  callResult r = nil.call<uint32_t>(10, 5);
  EXPECT_EQ(r.result, 0);
  ASSERT_FALSE(r.status);
  EXPECT_EQ(r.status.error().text, "nil COM interface (slot 10)");
  EXPECT_EQ(nil.get<uint32_t>(7).error().text, "nil COM interface (slot 7)");
  EXPECT_EQ(nil.query(iid::IClosable).error().text, "nil COM interface (slot 0)");
  nil.release();
  nil.close();
}

TEST_F(Com, ArgumentsReachTheMethod) {
  comRef obj = sim::makeFake<fakeProbe>(probeIID);
  auto& p = fake::self<fakeProbe>(obj.raw());
  Result<int64_t> r = obj->get<int64_t, int32_t, guid, uint64_t, uint8_t>(6, -21, otaTXUUID, 0x112233445566ull, 1);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, -42);
  EXPECT_EQ(p.a, -21);
  EXPECT_EQ(p.g, otaTXUUID);
  EXPECT_EQ(p.u, 0x112233445566ull);
  EXPECT_EQ(p.b, 1);
}

TEST_F(Com, EveryResultType) {
  comRef obj = sim::makeFake<fakeProbe>(probeIID);
  EXPECT_EQ(obj->get<bool>(7).value(), true);
  EXPECT_EQ(obj->get<uint8_t>(7).value(), 1);
  EXPECT_EQ(obj->get<int16_t>(8).value(), -5);
  EXPECT_EQ(obj->get<uint16_t>(9).value(), 65535);
  EXPECT_EQ(obj->get<int32_t>(10).value(), -7);
  EXPECT_EQ(obj->get<uint32_t>(11).value(), 0xFFFFFFFFu);
  EXPECT_EQ(obj->get<int64_t>(12).value(), -(int64_t(1) << 40));
  EXPECT_EQ(obj->get<uint64_t>(13).value(), 0xAABBCCDDEEFFull);
  EXPECT_EQ(obj->get<void*>(14).value(), reinterpret_cast<void*>(uintptr_t(0x1234)));
  EXPECT_EQ(obj->get<guid>(15).value(), otaServiceUUID);
}

TEST_F(Com, FailedAndSuccessCodes) {
  comRef obj = sim::makeFake<fakeProbe>(probeIID);
  uint32_t out = 9;
  callResult r = obj->call<uint32_t*>(16, &out);
  EXPECT_EQ(uint32_t(r.result), 0x80070005u);
  EXPECT_EQ(r.status.error().text, "WinRT slot 16: HRESULT 0x80070005");
  EXPECT_EQ(obj->get<uint32_t>(16).error().text, "WinRT slot 16: HRESULT 0x80070005");
  callResult f = obj->call(17);
  EXPECT_EQ(f.result, 1);
  EXPECT_TRUE(f.status);
}

TEST_F(Com, QueryAnswersOnlyTheClassInterfaces) {
  comRef obj = sim::makeFake<fakeProbe>(probeIID);
  auto& p = fake::self<fakeProbe>(obj.raw());
  Result<comRef> unk = obj->query(iid::IUnknown);
  ASSERT_TRUE(unk);
  EXPECT_EQ(p.refs(), 2u);
  Result<comRef> no = obj->query(iid::IClosable);
  ASSERT_FALSE(no);
  EXPECT_EQ(no.error().text, "WinRT slot 0: HRESULT 0x80004002 (E_NOINTERFACE)");
  unk->reset();
  EXPECT_EQ(p.refs(), 1u);
}

TEST_F(Com, CloseUsesIClosableWhenPresent) {
  std::shared_ptr<sim::probe> closable, plain;
  comRef a = sim::fakeInspectable("Test.Closable", true, &closable);
  comRef b = sim::fakeInspectable("Test.Plain", false, &plain);
  a->close();
  b->close();  // no IClosable: nothing happens, nothing reported
  EXPECT_EQ(closable->count("Close"), 1);
  EXPECT_EQ(plain->count("Close"), 0);
  EXPECT_EQ(fake::from(a.raw())->refs(), 1u);  // the IClosable reference was given back
  EXPECT_EQ(plain->count("destroyed"), 0);
  b.reset();
  EXPECT_EQ(plain->count("destroyed"), 1);
}

TEST_F(Com, OwnersReleaseInReverseOrder) {
  std::vector<std::string> order;
  struct logged : fake {
    logged(std::string n, std::vector<std::string>& o) : fake(n), log(o), name(std::move(n)) {
      static const sim::vtable<itf::IInspectable> table;
      implement(iid::IInspectable, table);
    }
    ~logged() override { log.push_back(name); }
    std::vector<std::string>& log;
    std::string name;
  };
  {
    comRef first = sim::makeFake<logged>(iid::IInspectable, "first", order);
    comRef second = sim::makeFake<logged>(iid::IInspectable, "second", order);
    comRef moved = std::move(first);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  order.clear();
  {
    comRef a = sim::makeFake<logged>(iid::IInspectable, "a", order);
    comRef b = sim::makeFake<logged>(iid::IInspectable, "b", order);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"b", "a"}));
}

}  // namespace
}  // namespace tavo
