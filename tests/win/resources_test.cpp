// The program's resources as Windows finds them in the executable: the icon group, the
// common-controls manifest and the version.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <set>
#include <span>
#include <string_view>

namespace {

std::span<const uint8_t> resource(LPCWSTR type, int id) {
  HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(id), type);
  if (r == nullptr) return {};
  HGLOBAL g = LoadResource(nullptr, r);
  if (g == nullptr) return {};
  return {static_cast<const uint8_t*>(LockResource(g)), SizeofResource(nullptr, r)};
}

uint16_t u16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t u32(std::span<const uint8_t> b, size_t at) { return u16(b, at) | uint32_t(u16(b, at + 2)) << 16; }

TEST(Resources, IconGroupOneHoldsEverySizeIn32Bits) {
  const auto group = resource(RT_GROUP_ICON, 1);
  ASSERT_GE(group.size(), 6u);
  ASSERT_EQ(u16(group, 2), 1);  // an icon, not a cursor
  const size_t count = u16(group, 4);
  ASSERT_EQ(group.size(), 6 + 14 * count);
  std::set<int> sizes;
  for (size_t i = 0; i < count; ++i) {
    const size_t e = 6 + 14 * i;
    const int w = group[e] == 0 ? 256 : group[e];
    const int h = group[e + 1] == 0 ? 256 : group[e + 1];
    EXPECT_EQ(w, h);
    EXPECT_EQ(u16(group, e + 6), 32) << w;  // bits per pixel
    EXPECT_FALSE(resource(RT_ICON, u16(group, e + 12)).empty()) << w;
    sizes.insert(w);
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 128, 256}));
  EXPECT_NE(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1)), nullptr);
}

TEST(Resources, ManifestAsksForCommonControlsSix) {
  const auto m = resource(RT_MANIFEST, 1);
  const std::string_view text(reinterpret_cast<const char*>(m.data()), m.size());
  EXPECT_NE(text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string_view::npos)
      << text;
}

TEST(Resources, VersionIsOneOneSix) {
  const auto v = resource(RT_VERSION, 1);
  ASSERT_FALSE(v.empty());
  const uint8_t signature[] = {0xBD, 0x04, 0xEF, 0xFE};  // VS_FIXEDFILEINFO
  const auto at = std::search(v.begin(), v.end(), std::begin(signature), std::end(signature));
  ASSERT_NE(at, v.end());
  const size_t f = size_t(at - v.begin());
  EXPECT_EQ(u32(v, f + 8), 0x00010001u);   // file version 1.1
  EXPECT_EQ(u32(v, f + 12), 0x00060000u);  // .6.0
  EXPECT_EQ(u32(v, f + 16), 0x00010001u);  // product version
  EXPECT_EQ(u32(v, f + 20), 0x00060000u);
}

}  // namespace
