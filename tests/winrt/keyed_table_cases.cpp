// Fake function tables that must not compile (tests/winrt/CMakeLists.txt compiles each CASE and
// expects its message); CASE 0 is the well-formed table, which must compile.
#include "sim/rt/fake.h"
#include "winrt/iid.h"

namespace tavo::sim {

struct fakeCase : fake {
  fakeCase() : fake("Test.Case") { implement(iid::IGattSession, table); }
  static HRESULT TAVO_STDCALL maxPdu(void*, uint16_t*) { return 0; }
  static HRESULT TAVO_STDCALL status(void*, int32_t*) { return 0; }
#if CASE == 0
  static inline const vtable<itf::IGattSession> table{{slot::IGattSession::get_MaxPduSize, &maxPdu},
                                                      { slot::IGattSession::get_SessionStatus,
                                                        &status }};
#elif CASE == 1  // a slot of another interface
  static inline const vtable<itf::IGattSession> table{{ slot::IGattCharacteristic::get_AttributeHandle, &maxPdu }};
#elif CASE == 2  // a function whose signature is not the method's
  static inline const vtable<itf::IGattSession> table{{ slot::IGattSession::get_MaxPduSize, &status }};
#elif CASE == 3  // a slot past the end of the interface's table
  static inline const vtable<itf::IGattSession> table{{ slotOf<itf::IGattSession>(16), &maxPdu }};
#elif CASE == 4  // a slot of IInspectable's, which the fake answers itself
  static inline const vtable<itf::IGattSession> table{{slotOf<itf::IGattSession>(5), &maxPdu}};
#endif
};

comRef keyedTableCase() { return makeFake<fakeCase>(iid::IGattSession); }

}  // namespace tavo::sim
