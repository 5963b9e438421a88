// GattWriteResult and the IReference<UInt8> that carries its ATT error byte.

#include "sim/rt/fakes.h"
#include "winrt/iid.h"
#include "winrt/slots.h"

namespace tavo::sim {
namespace {

// The generic identifier stands for the instance IID of IReference<UInt8>: the program reads
// the value at its slot without asking for the interface.
constexpr guid byteReferenceIID = iid::IReference;

struct fakeByte : fake {
  fakeByte(uint8_t v, HRESULT r) : fake("Windows.Foundation.IReference`1<UInt8>"), value(v), valueResult(r) {
    implement(byteReferenceIID, table);
  }
  static HRESULT TAVO_STDCALL getValue(void* self, uint8_t* out) {
    auto& b = fake::self<fakeByte>(self);
    if (b.valueResult < 0) return b.valueResult;
    *out = b.value;
    return 0;
  }
  static inline const vtable<itf::IReference> table{{slot::IReference::get_Value, &getValue}};
  uint8_t value;
  HRESULT valueResult;
};

struct fakeWrite : fake {
  explicit fakeWrite(writeResultPlan p)
      : fake("Windows.Devices.Bluetooth.GenericAttributeProfile.GattWriteResult"), plan(p) {
    implement(iid::IGattWriteResult, table);
  }
  static HRESULT TAVO_STDCALL getStatus(void* self, int32_t* out) {
    auto& w = fake::self<fakeWrite>(self);
    if (w.plan.statusResult < 0) return w.plan.statusResult;
    *out = w.plan.status;
    return 0;
  }
  static HRESULT TAVO_STDCALL getProtocolError(void* self, void** out) {
    auto& w = fake::self<fakeWrite>(self);
    *out = nullptr;
    if (w.plan.protocolErrorResult < 0) return w.plan.protocolErrorResult;
    if (w.plan.protocolError) *out = fakeByteReference(*w.plan.protocolError, w.plan.valueResult).detach().p;
    return 0;
  }
  static inline const vtable<itf::IGattWriteResult> table{
      {slot::IGattWriteResult::get_Status, &getStatus}, {slot::IGattWriteResult::get_ProtocolError, &getProtocolError}};
  writeResultPlan plan;
};

}  // namespace

comRef fakeByteReference(uint8_t value, HRESULT valueResult) {
  return makeFake<fakeByte>(byteReferenceIID, value, valueResult);
}

comRef fakeWriteResult(writeResultPlan plan) { return makeFake<fakeWrite>(iid::IGattWriteResult, plan); }

}  // namespace tavo::sim
