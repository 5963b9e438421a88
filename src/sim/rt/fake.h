#pragma once
// The base of fake Windows Runtime objects.
//
// A fake is a C++ object holding one interface pointer ("face") per interface it implements;
// each face's first word points to a function table laid out as the real interface, so the
// program calls it exactly as it calls Windows. QueryInterface answers exactly the interfaces
// declared with implement() (plus IUnknown and, for runtime classes, IInspectable). Reference
// counting is atomic; the object deletes itself at 0. Every live fake is in the ledger.
//
// A new fake class:
//   struct fakeThing : fake {
//     fakeThing() : fake("Windows.Foo.Thing") { implement(iid::IThing, table); }
//     static HRESULT TAVO_STDCALL getValue(void* self, int32_t* out) {
//       *out = fake::self<fakeThing>(self).value;
//       return 0;
//     }
//     static inline const vtable<itf::IThing> table{{slot::IThing::get_Value, &getValue}};
//     int32_t value = 7;
//   };
//   comRef t = makeFake<fakeThing>(iid::IThing);

#include <atomic>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "winrt/abi.h"
#include "winrt/com.h"
#include "winrt/guid.h"
#include "winrt/platform.h"
#include "winrt/slots.h"

namespace tavo::sim {

// Counts of calls and events on a fake, shared with the test so that they outlive the object
// ("destroyed" is counted when the fake is deleted).
struct probe {
  void hit(const std::string& what);
  int count(const std::string& what);

 private:
  std::mutex mu_;
  std::map<std::string, int> counts_;
};

class fake {
 public:
  static constexpr int maxFaces = 8;

  // `runtimeClass` names the class (GetRuntimeClassName, the ledger); `inspectable` false for
  // plain COM objects, which do not answer IInspectable.
  explicit fake(std::string runtimeClass, bool inspectable = true);
  virtual ~fake();
  fake(const fake&) = delete;
  fake& operator=(const fake&) = delete;

  // Declares an interface and its function table (tables are static and outlive the object).
  void implement(const guid& iid, const void* const* table);
  // Declares IClosable; Close calls onClose() and counts "Close".
  void implementClosable();
  // The device this object was made for (its leftovers are told per device).
  void ownedBy(uint64_t address);

  com face(const guid& iid);      // borrowed; com() when not implemented
  comRef share(const guid& iid);  // a new reference
  uint32_t addRef();
  uint32_t release();
  uint32_t refs() const { return refs_.load(); }
  const std::string& runtimeClass() const { return class_; }
  const std::shared_ptr<probe>& calls() const { return probe_; }

  // The fake behind a face of any of its interfaces.
  static fake* from(void* itf);
  template <class T>
  static T& self(void* itf) {
    return static_cast<T&>(*from(itf));
  }

  // The IUnknown and IInspectable entries every table starts with.
  static HRESULT TAVO_STDCALL qi(void* itf, const guid* iid, void** out);
  static uint32_t TAVO_STDCALL addRefEntry(void* itf);
  static uint32_t TAVO_STDCALL releaseEntry(void* itf);
  static HRESULT TAVO_STDCALL getIids(void* itf, uint32_t* count, guid** iids);
  static HRESULT TAVO_STDCALL getRuntimeClassName(void* itf, HSTRING* name);
  static HRESULT TAVO_STDCALL getTrustLevel(void* itf, int32_t* level);
  // Every method a fake's table leaves out. Fakes run on x64 (and natively), where the caller
  // cleans the stack, so one entry serves every signature.
  static HRESULT TAVO_STDCALL notImplemented(void* itf);
  // A table that names a slot twice, or one of the fake's own entries: a fault of the fake,
  // reported and stopped.
  [[noreturn]] static void misplaced(const char* interface, int slot);

 protected:
  virtual void onClose() {}

 private:
  struct faceSlot {
    const void* const* table;
    fake* owner;
  };
  static HRESULT TAVO_STDCALL closeEntry(void* itf);

  std::atomic<uint32_t> refs_{1};
  std::string class_;
  bool inspectable_;
  faceSlot faces_[maxFaces];
  guid iids_[maxFaces];
  int count_ = 0;
  std::shared_ptr<probe> probe_ = std::make_shared<probe>();
};

// One entry of a fake's function table: the function that implements the method at `slot` of
// interface I. A slot of another interface, or a function whose type is not the method's
// signature in winrt-abi.tsv, does not compile.
template <class I>
struct method {
  template <class Sig, class F>
  method(slotOf<I, Sig> s, F* fn) : slot(s), fn(reinterpret_cast<const void*>(fn)) {
    static_assert(abi::implements<Sig, F>, "the function's type is not the method's signature in winrt-abi.tsv");
  }
  template <class J, class Sig, class F>
  method(slotOf<J, Sig>, F*) {
    static_assert(std::is_same_v<I, J>, "the slot is a method of another interface");
  }
  int slot = 0;
  const void* fn = nullptr;
};

// The function table of interface I (length and layout from winrt-abi.tsv): the IUnknown entries
// (and the IInspectable ones) of the fake, the given methods at their slots, and E_NOTIMPL for
// every other method. Tables are static and outlive the objects that use them.
template <class I>
class vtable {
 public:
  vtable() : vtable(std::initializer_list<method<I>>{}) {}
  vtable(std::initializer_list<method<I>> methods) {
    static_assert(I::first >= 3, "IUnknown's entries are the fake's own");
    constexpr int own = I::inspectable ? 6 : 3;  // the entries before are the fake's own
    slots_[0] = reinterpret_cast<const void*>(&fake::qi);
    slots_[1] = reinterpret_cast<const void*>(&fake::addRefEntry);
    slots_[2] = reinterpret_cast<const void*>(&fake::releaseEntry);
    if constexpr (I::inspectable) {
      slots_[3] = reinterpret_cast<const void*>(&fake::getIids);
      slots_[4] = reinterpret_cast<const void*>(&fake::getRuntimeClassName);
      slots_[5] = reinterpret_cast<const void*>(&fake::getTrustLevel);
    }
    for (int i = own; i < I::size; ++i) slots_[i] = nullptr;
    for (const method<I>& m : methods) {
      if (m.slot < own || slots_[m.slot]) fake::misplaced(I::name, m.slot);
      slots_[m.slot] = m.fn;
    }
    for (int i = own; i < I::size; ++i)
      if (!slots_[i]) slots_[i] = reinterpret_cast<const void*>(&fake::notImplemented);
  }
  vtable(const vtable&) = delete;
  vtable& operator=(const vtable&) = delete;

  operator const void* const*() const { return slots_; }

 private:
  const void* slots_[I::size];
};

// A new fake (one reference, owned by the result) as its interface `iid`.
template <class T, class... A>
comRef makeFake(const guid& iid, A&&... args) {
  T* t = new T(std::forward<A>(args)...);
  return comRef(t->face(iid));
}

}  // namespace tavo::sim
