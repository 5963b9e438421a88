#include "winrt/com.h"

#include "base/format.h"
#include "base/text.h"
#include "winrt/delegate.h"
#include "winrt/iid.h"
#include "winrt/slots.h"

namespace tavo {

Status hr(int64_t word, std::string_view label) {
  auto code = int32_t(uint32_t(uint64_t(word)));
  if (code >= 0) return ok();
  if (code == hresult::noInterface)
    return failf(errc::platform, "%s: HRESULT 0x%08X (E_NOINTERFACE)", label, uint32_t(code));
  return failf(errc::platform, "%s: HRESULT 0x%08X", label, uint32_t(code));
}

Error com::nilError(int slot) { return errorf(errc::platform, "nil COM interface (slot %d)", slot); }

Status com::slotStatus(HRESULT r, int slot) {
  if (r >= 0) return ok();
  return hr(r, fmt("WinRT slot %d", slot));
}

Result<comRef> com::query(const guid& iid) const { return getRef<const guid*>(slot::IUnknown::QueryInterface, &iid); }

uint32_t com::addRef() const { return p ? vcall<uint32_t()>(p, slot::IUnknown::AddRef) : 0; }

void com::release() const {
  if (p) vcall<uint32_t()>(p, slot::IUnknown::Release);
}

void com::close() const {
  if (!p) return;
  Result<comRef> c = query(iid::IClosable);
  if (!c) return;
  (void)(*c)->invoke(slot::IClosable::Close);
}

std::vector<guid> com::rejectedIIDs() const { return tavo::rejectedIIDs(*this); }

void hstringRef::reset() {
  if (h_) platform().WindowsDeleteString(h_);
  h_ = nullptr;
}

Result<hstringRef> hstring(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return fail("invalid argument");
  std::u16string u = toUtf16(text);
  HSTRING h = nullptr;
  HRESULT r = platform().WindowsCreateString(u.c_str(), uint32_t(u.size()), &h);
  hstringRef owned(h);
  if (Status s = tavo::hr(r, "WindowsCreateString"); !s) return std::unexpected(std::move(s.error()));
  return owned;
}

std::string readH(HSTRING h) {
  if (!h) return "";
  hstringRef owned(h);
  uint32_t n = 0;
  const char16_t* p = platform().WindowsGetStringRawBuffer(h, &n);
  if (!p || n > 65536) return "";
  std::u16string_view units(p, n);
  if (size_t z = units.find(u'\0'); z != units.npos) units = units.substr(0, z);
  return toUtf8(units);
}

}  // namespace tavo
