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

TEST(Text, TrimUsesUnicodeWhiteSpace) {
  EXPECT_EQ(trimSpace("\t \xC2\xA0"
                      "abc d\xE3\x80\x80\n"),
            "abc d");
  EXPECT_EQ(trimSpace("\xE2\x80\x8B"
                      "x"),
            "\xE2\x80\x8B"
            "x");  // U+200B is not white space
  EXPECT_EQ(trimSpace("   "), "");
}

TEST(Text, Hex) {
  const uint8_t b[] = {0x00, 0xAB, 0x10};
  EXPECT_EQ(hexLower(b), "00ab10");
  std::string out;
  EXPECT_TRUE(decodeHex("00Ab10", out));
  EXPECT_EQ(out, std::string("\x00\xAB\x10", 3));
  EXPECT_FALSE(decodeHex("abc", out));
  EXPECT_FALSE(decodeHex("zz", out));
}

}  // namespace
}  // namespace tavo
