// Platform strings: text made into an HSTRING reads back as its UTF-8 form, and an HSTRING of
// any UTF-16 units the platform hands back reads up to its first NUL, every unpaired surrogate
// replaced; each handle is deleted exactly once.

#include <string>

#include "base/text.h"
#include "check.h"
#include "sim/rt/env.h"
#include "sim/rt/ledger.h"
#include "sim/rt/runtime.h"
#include "winrt/com.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavo;
  static sim::simEnv env(sim::simEnv::noClock);
  sim::ledgerClear();
  const std::string_view s(reinterpret_cast<const char*>(data), size);

  auto h = hstring(s);
  FUZZ_CHECK(h.has_value() == (s.find('\0') == std::string_view::npos));
  if (h) FUZZ_CHECK(readH(h->detach()) == toUtf8(toUtf16(s)));

  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
  std::u16string_view upToNul(units);
  if (size_t z = upToNul.find(u'\0'); z != upToNul.npos) upToNul = upToNul.substr(0, z);
  FUZZ_CHECK(readH(sim::makeHString(std::u16string_view(units))) == toUtf8(upToNul));
  FUZZ_CHECK(sim::ledgerReport().empty());
  return 0;
}
