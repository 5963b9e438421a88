#pragma once
// Calling Windows Runtime objects through their function tables.
//
// `com` is a raw interface pointer (one word, 0 = no object) with the call operations; `comRef`
// owns one reference and releases it when it goes out of scope, so objects are released on every
// path and in reverse order of acquisition. Calls name the argument types at the call site:
//
//   obj.invoke<int32_t>(slot::IBluetoothLEAdvertisementWatcher::put_ScanningMode, 1);
//   Result<uint32_t> n = vec.get<uint32_t>(slot::IVectorView::get_Size);
//   Result<comRef> item = vec.getRef<uint32_t>(slot::IVectorView::GetAt, i);
//
// The argument types (each widened to a machine word by the calling convention, a GUID passed
// by value as the platform's ABI passes it) and the trailing out-parameter form the method's
// signature; every method returns an HRESULT, checked by `hr` with the label "WinRT slot %d".

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error.h"
#include "winrt/guid.h"
#include "winrt/platform.h"

namespace tavo {

// No error for HRESULTs >= 0 (low 32 bits of the word); "%s: HRESULT 0x%08X", with
// " (E_NOINTERFACE)" appended for 0x80004002.
Status hr(int64_t word, std::string_view label);

// The raw call: the function at `slot` of obj's table with signature R(obj, A...).
template <class Sig>
struct vtableCall;
template <class R, class... A>
struct vtableCall<R(A...)> {
  using fn = R(TAVO_STDCALL*)(void*, A...);
  static R run(void* obj, int slot, A... args) {
    void* const* table = *static_cast<void* const* const*>(obj);
    return reinterpret_cast<fn>(table[slot])(obj, args...);
  }
};
template <class Sig, class... X>
auto vcall(void* obj, int slot, X&&... args) {
  return vtableCall<Sig>::run(obj, slot, std::forward<X>(args)...);
}

class comRef;

struct callResult {
  HRESULT result = 0;  // the raw HRESULT; 0 when nothing was called
  Status status;
};

// The value types `get` reads: booleans (1-byte), 16/32/64-bit integers and enums,
// pointer-size words (interface pointers, HSTRINGs) and GUIDs.
template <class T>
concept outValue = std::same_as<T, bool> || std::same_as<T, uint8_t> || std::same_as<T, int16_t> ||
    std::same_as<T, uint16_t> || std::same_as<T, int32_t> || std::same_as<T, uint32_t> || std::same_as<T, int64_t> ||
    std::same_as<T, uint64_t> || std::same_as<T, void*> || std::same_as<T, guid>;

struct com {
  void* p = nullptr;

  com() = default;
  explicit com(void* ptr) : p(ptr) {}
  explicit operator bool() const { return p != nullptr; }
  friend bool operator==(const com&, const com&) = default;

  // Object 0: "nil COM interface (slot %d)" and nothing is called.
  template <class... A>
  callResult call(int slot, std::type_identity_t<A>... args) const {
    if (!p) return {0, fail(nilError(slot))};
    HRESULT r = vcall<HRESULT(A...)>(p, slot, args...);
    return {r, slotStatus(r, slot)};
  }
  template <class... A>
  Status invoke(int slot, std::type_identity_t<A>... args) const {
    return call<A...>(slot, args...).status;
  }
  // The method with a trailing out-parameter of type T (zero-initialised, at a fixed address).
  template <class T, class... A>
  requires outValue<T> Result<T> get(int slot, std::type_identity_t<A>... args)
  const {
    using slotT = std::conditional_t<std::same_as<T, bool>, uint8_t, T>;
    slotT v{};
    Status s = invoke<A..., slotT*>(slot, args..., &v);
    if (!s) return std::unexpected(std::move(s.error()));
    return T(v);
  }
  // An out interface pointer, owned by the result.
  template <class... A>
  Result<comRef> getRef(int slot, std::type_identity_t<A>... args) const;
  // An out HSTRING, read and deleted (readH).
  template <class... A>
  Result<std::string> getText(int slot, std::type_identity_t<A>... args) const;

  // QueryInterface: `get` of a pointer at slot 0 with the address of the IID.
  Result<comRef> query(const guid& iid) const;
  uint32_t addRef() const;  // 0 for object 0
  // IUnknown Release when the object is not 0 (nothing reported).
  void release() const;
  // IClosable Close when the object has it (QueryInterface failure ignored, Close result
  // ignored); the caller still owns the object.
  void close() const;
  // The IIDs an event delegate refused (empty for anything that is not a live delegate).
  std::vector<guid> rejectedIIDs() const;

  static Error nilError(int slot);
  static Status slotStatus(HRESULT r, int slot);
};
static_assert(sizeof(com) == sizeof(void*));

// Owns one reference of an interface pointer.
class comRef {
 public:
  comRef() = default;
  explicit comRef(com c) : c_(c) {}  // adopts the caller's reference
  static comRef adopt(void* p) { return comRef(com(p)); }
  comRef(comRef&& o) noexcept : c_(o.detach()) {}
  comRef& operator=(comRef&& o) noexcept {
    if (this != &o) reset(o.detach());
    return *this;
  }
  comRef(const comRef&) = delete;
  comRef& operator=(const comRef&) = delete;
  ~comRef() { c_.release(); }

  com get() const { return c_; }
  const com* operator->() const { return &c_; }
  explicit operator bool() const { return bool(c_); }
  void* raw() const { return c_.p; }

  // Gives up ownership without releasing.
  com detach() {
    com c = c_;
    c_ = com();
    return c;
  }
  // Releases the current reference and adopts `c`.
  void reset(com c = com()) {
    com old = c_;
    c_ = c;
    old.release();
  }
  // A second reference (AddRef).
  comRef share() const {
    c_.addRef();
    return comRef(c_);
  }

 private:
  com c_;
};

// Owns an HSTRING; deletes it with WindowsDeleteString when it goes out of scope.
class hstringRef {
 public:
  hstringRef() = default;
  explicit hstringRef(HSTRING h) : h_(h) {}
  hstringRef(hstringRef&& o) noexcept : h_(o.detach()) {}
  hstringRef& operator=(hstringRef&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = o.detach();
    }
    return *this;
  }
  hstringRef(const hstringRef&) = delete;
  hstringRef& operator=(const hstringRef&) = delete;
  ~hstringRef() { reset(); }

  HSTRING get() const { return h_; }
  HSTRING detach() {
    HSTRING h = h_;
    h_ = nullptr;
    return h;
  }
  void reset();

 private:
  HSTRING h_ = nullptr;
};

// WindowsCreateString of the UTF-16 form of `text`; text with a NUL character fails with the
// conversion error and creates nothing.
Result<hstringRef> hstring(std::string_view text);
// The text of a received HSTRING (0 gives ""; more than 65536 units or no buffer gives ""),
// deleting the handle on every path.
std::string readH(HSTRING h);

template <class... A>
Result<comRef> com::getRef(int slot, std::type_identity_t<A>... args) const {
  void* out = nullptr;
  Status s = invoke<A..., void**>(slot, args..., &out);
  comRef owned = comRef::adopt(out);  // a pointer left behind by a failed call is released too
  if (!s) return std::unexpected(std::move(s.error()));
  return owned;
}

template <class... A>
Result<std::string> com::getText(int slot, std::type_identity_t<A>... args) const {
  HSTRING out = nullptr;
  Status s = invoke<A..., HSTRING*>(slot, args..., &out);
  std::string text = readH(out);
  if (!s) return std::unexpected(std::move(s.error()));
  return text;
}

}  // namespace tavo
