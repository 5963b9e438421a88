#include "winrt/guid.h"

#include <cstdio>
#include <cstdlib>

#include "base/format.h"

namespace tavo {

std::string guid::String() const {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", unsigned(A), unsigned(B),
                unsigned(C), D[0], D[1], D[2], D[3], D[4], D[5], D[6], D[7]);
  return buf;
}

Result<guid> parseGuid(std::string_view text) {
  guid g;
  if (!detail::parseGuidInto(text, g)) return fail("invalid GUID");
  return g;
}

void detail::invalidGuid() {
  std::fputs("invalid GUID\n", stderr);
  std::abort();
}

}  // namespace tavo
