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
//     static inline const void* const* table = inspectableTable<&getValue>();
//     int32_t value = 7;
//   };
//   comRef t = makeFake<fakeThing>(iid::IThing);

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "winrt/com.h"
#include "winrt/guid.h"
#include "winrt/platform.h"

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

// Function tables: the IUnknown entries (and IInspectable ones) followed by F...
template <auto... F>
const void* const* unknownTable() {
  static const void* const t[] = {
      reinterpret_cast<const void*>(&fake::qi), reinterpret_cast<const void*>(&fake::addRefEntry),
      reinterpret_cast<const void*>(&fake::releaseEntry), reinterpret_cast<const void*>(F)...};
  return t;
}
template <auto... F>
const void* const* inspectableTable() {
  static const void* const t[] = {reinterpret_cast<const void*>(&fake::qi),
                                  reinterpret_cast<const void*>(&fake::addRefEntry),
                                  reinterpret_cast<const void*>(&fake::releaseEntry),
                                  reinterpret_cast<const void*>(&fake::getIids),
                                  reinterpret_cast<const void*>(&fake::getRuntimeClassName),
                                  reinterpret_cast<const void*>(&fake::getTrustLevel),
                                  reinterpret_cast<const void*>(F)...};
  return t;
}

// A new fake (one reference, owned by the result) as its interface `iid`.
template <class T, class... A>
comRef makeFake(const guid& iid, A&&... args) {
  T* t = new T(std::forward<A>(args)...);
  return comRef(t->face(iid));
}

}  // namespace tavo::sim
