// Identifier text: parseGuid takes exactly 32 hex digits with hyphens anywhere, and the text form
// reads back as the same identifier.

#include "winrt/guid.h"

#include <string>

#include "check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavo;
  const std::string_view s(reinterpret_cast<const char*>(data), size);

  size_t digits = 0;
  bool onlyHex = true;
  std::string hex;
  for (char c : s) {
    if (c == '-') continue;
    if (detail::hexValue(c) < 0) onlyHex = false;
    ++digits;
    hex += char(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
  }
  const bool valid = onlyHex && digits == 32;

  auto g = parseGuid(s);
  FUZZ_CHECK(g.has_value() == valid);
  if (!g) {
    FUZZ_CHECK(g.error().text == "invalid GUID");
    return 0;
  }
  const std::string text = g->String();
  FUZZ_CHECK(text.size() == 36);
  FUZZ_CHECK(text[8] == '-' && text[13] == '-' && text[18] == '-' && text[23] == '-');
  std::string plain;
  for (char c : text)
    if (c != '-') plain += c;
  FUZZ_CHECK(plain == hex);
  auto again = parseGuid(text);
  FUZZ_CHECK(again && *again == *g);
  FUZZ_CHECK(G(text) == *g);
  return 0;
}
