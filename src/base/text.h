#pragma once
// Text helpers: UTF-8 <-> UTF-16, Unicode white space, hex.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tavo {

// UTF-8 to UTF-16; each byte of an invalid sequence becomes U+FFFD.
std::u16string toUtf16(std::string_view s);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string toUtf8(std::u16string_view s);

// Decodes one code point at s[i], advancing i; invalid bytes decode as U+FFFD one byte at a time.
char32_t nextCodePoint(std::string_view s, size_t& i);
void appendUtf8(std::string& out, char32_t cp);
// Code points in s, counting each byte of an invalid sequence as one.
size_t codePointCount(std::string_view s);

// Calls put(unit) for each UTF-16 unit of what toUtf16 makes of s: a pass that counts them and one
// that writes them into memory sized by the first, without a string in between.
template <class Put>
void eachUtf16Unit(std::string_view s, Put&& put) {
  for (size_t i = 0; i < s.size();) {
    char32_t cp = nextCodePoint(s, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(char16_t(0xD800 | (cp >> 10)));
      put(char16_t(0xDC00 | (cp & 0x3FF)));
    } else {
      put(char16_t(cp));
    }
  }
}

bool isUnicodeSpace(char32_t cp);
std::string_view trimSpace(std::string_view s);

// Lower-case hex of every byte, no separators.
std::string hexLower(std::span<const uint8_t> b);
// Decodes hex digits (either case); false on an odd length or a non-hex character.
bool decodeHex(std::string_view s, std::string& out);

std::string asciiLower(std::string_view s);

}  // namespace tavo
