#include "render/code128.h"

#include <gtest/gtest.h>

#include <set>

namespace tavo {
namespace {

struct symbolCase {
  const char* code;
  std::vector<int> values;
};

TEST(Code128, ConfigurationSymbols) {
  // start B, FNC3, the four characters, check, stop
  const symbolCase cases[] = {
      {"SX32", {104, 96, 51, 56, 19, 18, 18, 106}},
      {"SX0F", {104, 96, 51, 56, 16, 38, 3, 106}},
      {"SX00", {104, 96, 51, 56, 16, 16, 99, 106}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    auto v = code128B(c.code, true);
    ASSERT_TRUE(v) << v.error().text;
    EXPECT_EQ(*v, c.values);
  }
}

TEST(Code128, WithoutFNC3) {
  auto v = code128B("AB", false);
  ASSERT_TRUE(v);
  // 104 + 1*33 + 2*34 = 205 = 103 + 102
  EXPECT_EQ(*v, (std::vector<int>{104, 33, 34, 102, 106}));
}

TEST(Code128, RefusesCharactersOutsideSetB) {
  EXPECT_FALSE(code128B("SX\n", true));
  EXPECT_FALSE(code128B("\xD0\x90", true));
}

// The ends of code set B: space is value 0 and DEL value 95; the bytes beside them are refused.
TEST(Code128, TheEdgesOfCodeSetB) {
  auto space = code128B(" ", false);
  ASSERT_TRUE(space);
  EXPECT_EQ(*space, (std::vector<int>{104, 0, 1, 106}));  // 104 + 1 * 0 = 104 = 103 + 1
  auto del = code128B("\x7F", false);
  ASSERT_TRUE(del);
  EXPECT_EQ(*del, (std::vector<int>{104, 95, 96, 106}));  // 104 + 95 = 199 = 103 + 96
  for (const char* outside : {"\x1F", "\x80", "A\x00"}) {
    auto v = code128B(std::string_view(outside, outside[0] == 'A' ? 2 : 1), false);
    ASSERT_FALSE(v) << int(uint8_t(outside[0]));
    EXPECT_TRUE(v.error().text.starts_with("Code 128 B: character 0x")) << v.error().text;
  }
  EXPECT_EQ(code128Pattern(0), "212222");
  EXPECT_EQ(code128Pattern(106), "2331112");
  EXPECT_TRUE(code128Pattern(-1).empty());
}

TEST(Code128, PatternTableIsWellFormed) {
  std::set<std::string_view> seen;
  for (int v = 0; v <= 106; ++v) {
    SCOPED_TRACE(v);
    const std::string_view p = code128Pattern(v);
    ASSERT_EQ(p.size(), v == 106 ? 7u : 6u);
    int modules = 0, bars = 0;
    for (size_t i = 0; i < p.size(); ++i) {
      modules += p[i] - '0';
      if (i % 2 == 0) bars += p[i] - '0';
    }
    EXPECT_EQ(modules, v == 106 ? 13 : 11);
    EXPECT_EQ(bars % 2, 0);  // the parity that lets readers check each character
    EXPECT_TRUE(seen.insert(p).second);
  }
  EXPECT_TRUE(code128Pattern(107).empty());
}

TEST(Code128, ModulesOfASymbol) {
  auto v = code128B("SX32", true);
  ASSERT_TRUE(v);
  const std::vector<bool> m = code128Modules(*v);
  ASSERT_EQ(m.size(), 7u * 11 + 13);
  // Start B is 211214: bar 2, space 1, bar 1, space 2, bar 1, space 4.
  const std::vector<bool> start{1, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<bool>(m.begin(), m.begin() + 11), start);
  // Stop ends with its two-module bar.
  EXPECT_TRUE(m[m.size() - 1] && m[m.size() - 2] && !m[m.size() - 3]);
}

}  // namespace
}  // namespace tavo
