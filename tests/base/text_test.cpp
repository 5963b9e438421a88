#include <gtest/gtest.h>

#include "base/text.h"

namespace tavo {
namespace {

TEST(Text, Utf16RoundTripAndInvalidInput) {
  const std::string s = "Ключ \xF0\x9F\x98\x80 ok";
  EXPECT_EQ(toUtf8(toUtf16(s)), s);
  EXPECT_EQ(toUtf16("\xF0\x9F\x98\x80").size(), 2u);
  // Each byte of an invalid sequence becomes one U+FFFD.
  EXPECT_EQ(toUtf16("a\xE2\x82"), (std::u16string{u'a', 0xFFFD, 0xFFFD}));
  EXPECT_EQ(codePointCount("a\xE2\x82"), 3u);
  // An unpaired surrogate becomes U+FFFD.
  EXPECT_EQ(toUtf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx");
}

// Each length of UTF-8 at its edges: the smallest and largest code point of the length, the
// overlong forms, the surrogates, the end of Unicode, truncated and broken sequences. Each byte
// of an invalid sequence is one U+FFFD.
TEST(Text, Utf8DecodingAtItsEdges) {
  constexpr char16_t R = 0xFFFD;
  struct Case {
    std::string utf8;
    std::u16string utf16;
    size_t codePoints;
  } cases[] = {
      {"\x7F", {0x7F}, 1},
      {"\x80", {R}, 1},
      {"\xC2\x80", {0x80}, 1},
      {"\xDF\xBF", {0x7FF}, 1},
      {"\xC0\x80", {R, R}, 2},
      {"\xC1\xBF", {R, R}, 2},
      {"\xE0\xA0\x80", {0x800}, 1},
      {"\xE0\x9F\xBF", {R, R, R}, 3},
      {"\xED\x9F\xBF", {0xD7FF}, 1},
      {"\xED\xA0\x80", {R, R, R}, 3},
      {"\xED\xBF\xBF", {R, R, R}, 3},
      {"\xEE\x80\x80", {0xE000}, 1},
      {"\xEF\xBF\xBF", {0xFFFF}, 1},
      {"\xF0\x90\x80\x80", {0xD800, 0xDC00}, 1},
      {"\xF0\x8F\xBF\xBF", {R, R, R, R}, 4},
      {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}, 1},
      {"\xF4\x90\x80\x80", {R, R, R, R}, 4},
      {"\xF8\x88\x80\x80\x80", {R, R, R, R, R}, 5},
      {"\xF9\x80\x80\x80", {R, R, R, R}, 4},  // no lead byte, though its bits would make U+40000
      {"\xFC\x80\x80\x80", {R, R, R, R}, 4},
      {"\xF0\x9F\x98", {R, R, R}, 3},
      {"\xE2\x28\xA1", {R, u'(', R}, 3},
      {"", {}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toUtf16(c.utf8), c.utf16) << ::testing::PrintToString(c.utf8);
    EXPECT_EQ(codePointCount(c.utf8), c.codePoints) << ::testing::PrintToString(c.utf8);
  }
}

TEST(Text, Utf16EncodingAtItsEdges) {
  struct Case {
    std::u16string utf16;
    std::string utf8;
  } cases[] = {
      {{0x7F, 0x80}, "\x7F\xC2\x80"},
      {{0x7FF, 0x800}, "\xDF\xBF\xE0\xA0\x80"},
      {{0xFFFF}, "\xEF\xBF\xBF"},
      {{0xD800, 0xDC00}, "\xF0\x90\x80\x80"},
      {{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
      {{0xDC00}, "\xEF\xBF\xBD"},                                  // a low surrogate alone
      {{u'a', 0xD800}, "a\xEF\xBF\xBD"},                           // a high one at the end
      {{0xD800, 0xD800, 0xDC00}, "\xEF\xBF\xBD\xF0\x90\x80\x80"},  // two highs, then a low
      {{0xDBFF, 0xE000}, "\xEF\xBF\xBD\xEE\x80\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(toUtf8(c.utf16), c.utf8) << ::testing::PrintToString(c.utf8);
}

// Every white-space code point, and the code points beside each run of them.
TEST(Text, UnicodeWhiteSpaceIsExactlyItsList) {
  const char32_t space[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                            0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                            0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  const char32_t beside[] = {0x00,   0x08,   0x0E,   0x1F,   0x21,   0x84,   0x86,   0x9F,
                             0xA1,   0x167F, 0x1681, 0x1FFF, 0x200B, 0x2027, 0x202A, 0x202E,
                             0x2030, 0x205E, 0x2060, 0x2FFF, 0x3001, 0xFEFF, 0xFFFD};
  for (char32_t c : space) EXPECT_TRUE(isUnicodeSpace(c)) << std::hex << uint32_t(c);
  for (char32_t c : beside) EXPECT_FALSE(isUnicodeSpace(c)) << std::hex << uint32_t(c);
}

TEST(Text, TrimUsesUnicodeWhiteSpace) {
  EXPECT_EQ(trimSpace("\t \xC2\xA0"
                      "abc d\xE3\x80\x80\n"),
            "abc d");
  EXPECT_EQ(trimSpace("\xE2\x80\x8B"
                      "x"),
            "\xE2\x80\x8B"
            "x");  // U+200B is not white space
  EXPECT_EQ(trimSpace("   "), "");
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\xC2\x85x\xC2\x85", "x"},                  // U+0085 both ends
      {"\xE2\x80\xA8x\xE2\x80\xA9", "x"},          // U+2028, U+2029
      {"x\xF0\x9F\x98\x80", "x\xF0\x9F\x98\x80"},  // a four-byte character that is no space
      {"x\xE3\x80", "x\xE3\x80"},                  // U+3000 cut short is no space
      {"\xA0x", "\xA0x"},                          // a lone continuation byte, not U+00A0
      {"x\xC2\xA0\x80", "x\xC2\xA0\x80"},          // U+00A0 and a stray byte after it: the end is no space
      {"x \xE3\x80\x80 \xE3\x80\x80", "x"},        // spaces of one and three bytes, repeated
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(trimSpace(c.in), c.out) << ::testing::PrintToString(c.in);
}

TEST(Text, Hex) {
  const uint8_t b[] = {0x00, 0xAB, 0x10};
  EXPECT_EQ(hexLower(b), "00ab10");
  std::string out;
  EXPECT_TRUE(decodeHex("00Ab10", out));
  EXPECT_EQ(out, std::string("\x00\xAB\x10", 3));
  EXPECT_FALSE(decodeHex("abc", out));
  EXPECT_FALSE(decodeHex("zz", out));
  EXPECT_TRUE(decodeHex("09afAF", out));
  EXPECT_EQ(out, std::string("\x09\xAF\xAF", 3));
  EXPECT_TRUE(decodeHex("", out));
  EXPECT_EQ(out, "");
  // The characters beside each range of digits.
  for (const char* bad : {"0/", ":0", "0@", "G0", "0`", "g0"}) EXPECT_FALSE(decodeHex(bad, out)) << bad;
  const uint8_t edges[] = {0xFF, 0x0F, 0xF0};
  EXPECT_EQ(hexLower(edges), "ff0ff0");
}

TEST(Text, AsciiLowerChangesOnlyAToZ) { EXPECT_EQ(asciiLower("@AZ[`az{Жж BluetoothLE#"), "@az[`az{Жж bluetoothle#"); }

}  // namespace
}  // namespace tavo
