// UTF-8 and UTF-16 conversion, code point walking, trimming and hex: every text the platform or
// the operator hands in passes through them.

#include "base/text.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "check.h"

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool strictUtf8(std::string_view s, size_t& codePoints) {
  codePoints = 0;
  for (size_t i = 0; i < s.size();) {
    const auto b = uint8_t(s[i]);
    size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    char32_t cp = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (size_t k = 1; k < n; ++k) {
      const auto c = uint8_t(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = cp << 6 | (c & 0x3F);
    }
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
    ++codePoints;
  }
  return true;
}

bool pairedSurrogates(std::u16string_view u) {
  for (size_t i = 0; i < u.size(); ++i) {
    if (u[i] >= 0xD800 && u[i] <= 0xDBFF) {
      if (i + 1 >= u.size() || u[i + 1] < 0xDC00 || u[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (u[i] >= 0xDC00 && u[i] <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavo;
  const std::string s(reinterpret_cast<const char*>(data), size);

  // Walking code points always advances and agrees with the count.
  size_t steps = 0;
  for (size_t i = 0; i < s.size();) {
    const size_t before = i;
    const char32_t cp = nextCodePoint(s, i);
    FUZZ_CHECK(i > before && i <= s.size());
    FUZZ_CHECK(cp <= 0x10FFFF);
    ++steps;
  }
  FUZZ_CHECK(codePointCount(s) == steps);

  const std::u16string u = toUtf16(s);
  FUZZ_CHECK(pairedSurrogates(u));
  size_t cps = 0;
  const std::string back = toUtf8(u);
  size_t backCps = 0;
  FUZZ_CHECK(strictUtf8(back, backCps));
  if (strictUtf8(s, cps)) {
    FUZZ_CHECK(back == s);
    FUZZ_CHECK(steps == cps);
  }

  // The same bytes read as UTF-16 units (what the platform hands back).
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
  const std::string narrow = toUtf8(units);
  size_t narrowCps = 0;
  FUZZ_CHECK(strictUtf8(narrow, narrowCps));
  if (pairedSurrogates(units)) FUZZ_CHECK(toUtf16(narrow) == units);

  const std::string_view t = trimSpace(s);
  FUZZ_CHECK(t.empty() || (t.data() >= s.data() && t.data() + t.size() <= s.data() + s.size()));
  if (!t.empty()) {
    size_t i = 0;
    FUZZ_CHECK(!isUnicodeSpace(nextCodePoint(t, i)));
    FUZZ_CHECK(trimSpace(t) == t);
  }

  std::string raw;
  if (decodeHex(s, raw)) {
    FUZZ_CHECK(s.size() % 2 == 0 && raw.size() == s.size() / 2);
    FUZZ_CHECK(hexLower({reinterpret_cast<const uint8_t*>(raw.data()), raw.size()}) == asciiLower(s));
  }
  FUZZ_CHECK(asciiLower(s).size() == s.size());
  return 0;
}
