// The keyed function tables of fakes: each method at its slot, E_NOTIMPL at every other slot of
// the interface, the table as long as the interface's in winrt-abi.tsv.
#include <gtest/gtest.h>

#include "sim/rt/fake.h"
#include "sim/rt/gtest.h"
#include "winrt/iid.h"
#include "winrt/slots.h"

namespace tavo {
namespace {

namespace W = slot::IBluetoothLEAdvertisementWatcher;

struct fakeWatcher : sim::fake {
  fakeWatcher() : fake("Test.Watcher") { implement(iid::IBluetoothLEAdvertisementWatcher, table); }
  static HRESULT TAVO_STDCALL getStatus(void*, int32_t* out) {
    *out = abi::BluetoothLEAdvertisementWatcherStatus::Started;
    return 0;
  }
  static HRESULT TAVO_STDCALL stop(void*) { return hresult::falseOk; }
  static inline const sim::vtable<itf::IBluetoothLEAdvertisementWatcher> table{{W::Stop, &stop},
                                                                               {W::get_Status, &getStatus}};
};

struct fakeAccess : sim::fake {
  fakeAccess() : fake("Test.Access", false) { implement(iid::IBufferByteAccess, table); }
  static HRESULT TAVO_STDCALL buffer(void*, uint8_t** out) {
    static uint8_t byte = 7;
    *out = &byte;
    return 0;
  }
  static inline const sim::vtable<itf::IBufferByteAccess> table{{slot::IBufferByteAccess::Buffer, &buffer}};
};

class FakeTable : public sim::simTest {};

// The table ends where the interface does: its last method (past the methods the fake gives).
static_assert(sizeof(sim::vtable<itf::IBluetoothLEAdvertisementWatcher>) == (W::remove_Stopped + 1) * sizeof(void*));
static_assert(sizeof(sim::vtable<itf::IBufferByteAccess>) == (slot::IBufferByteAccess::Buffer + 1) * sizeof(void*));

TEST_F(FakeTable, MethodsAtTheirSlotsAndNotImplementedElsewhere) {
  comRef w = sim::makeFake<fakeWatcher>(iid::IBluetoothLEAdvertisementWatcher);
  EXPECT_EQ(w->get<int32_t>(W::get_Status).value(), abi::BluetoothLEAdvertisementWatcherStatus::Started);
  EXPECT_EQ(w->call(W::Stop).result, hresult::falseOk);
  for (int s = itf::IBluetoothLEAdvertisementWatcher::first; s < itf::IBluetoothLEAdvertisementWatcher::size; ++s) {
    if (s == W::get_Status || s == W::Stop) continue;
    EXPECT_EQ(w->call(s).result, hresult::notImpl) << "slot " << s;
  }
  // The fake's own IInspectable entries sit before the interface's methods.
  EXPECT_EQ(w->getText(slot::IInspectable::GetRuntimeClassName).value(), "Test.Watcher");
  EXPECT_EQ(w->get<int32_t>(slot::IInspectable::GetTrustLevel).value(), 0);
  EXPECT_TRUE(w->query(iid::IUnknown));
}

TEST_F(FakeTable, UnknownOnlyInterfaceStartsAtSlot3) {
  comRef a = sim::makeFake<fakeAccess>(iid::IBufferByteAccess);
  Result<void*> p = a->get<void*>(slot::IBufferByteAccess::Buffer);
  ASSERT_TRUE(p);
  EXPECT_EQ(*static_cast<uint8_t*>(*p), 7);
  EXPECT_EQ(a->query(iid::IInspectable).error().text, "WinRT slot 0: HRESULT 0x80004002 (E_NOINTERFACE)");
}

TEST(FakeTableDeath, ASlotGivenTwiceStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH((sim::vtable<itf::IBluetoothLEAdvertisementWatcher>{{W::Stop, &fakeWatcher::stop},
                                                                   {W::Stop, &fakeWatcher::stop}}),
               "IBluetoothLEAdvertisementWatcher: slot 18 given twice");
}

}  // namespace
}  // namespace tavo
