#pragma once
// The 128-bit identifier of interfaces, classes, GATT services and characteristics, laid out as
// the platform's GUID so that it can be passed by address.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tavo {

struct guid {
  uint32_t A = 0;
  uint16_t B = 0;
  uint16_t C = 0;
  std::array<uint8_t, 8> D{};

  std::string String() const;  // 36 characters, lower case, no braces
  friend constexpr bool operator==(const guid&, const guid&) = default;
};
static_assert(sizeof(guid) == 16);

namespace detail {
constexpr int hexValue(char c) {
  return c >= '0' && c <= '9'   ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                : -1;
}
// Hyphens anywhere are dropped; the rest must be exactly 32 hex digits.
constexpr bool parseGuidInto(std::string_view text, guid& g) {
  uint8_t bytes[16] = {};
  int n = 0;
  int hi = -1;
  for (char c : text) {
    if (c == '-') continue;
    int v = hexValue(c);
    if (v < 0 || n >= 16) return false;
    if (hi < 0) {
      hi = v;
    } else {
      bytes[n++] = uint8_t(hi * 16 + v);
      hi = -1;
    }
  }
  if (n != 16 || hi >= 0) return false;
  g.A = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
  g.B = uint16_t(bytes[4] << 8 | bytes[5]);
  g.C = uint16_t(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) g.D[i] = bytes[8 + i];
  return true;
}
[[noreturn]] void invalidGuid();
}  // namespace detail

// Parses identifier text; "invalid GUID" on anything but 32 hex digits (hyphens ignored).
Result<guid> parseGuid(std::string_view text);

// The identifier of constant text. Malformed text is a programming error: in a constant
// expression it does not compile, at run time it stops the program with "invalid GUID".
constexpr guid G(std::string_view text) {
  guid g;
  if (!detail::parseGuidInto(text, g)) detail::invalidGuid();
  return g;
}

// "[a b c]" of the String forms; "[]" when empty.
template <class Range>
std::string guidList(const Range& r) {
  std::string out = "[";
  bool first = true;
  for (const guid& g : r) {
    if (!first) out += ' ';
    out += g.String();
    first = false;
  }
  return out + "]";
}

}  // namespace tavo
