// The program's resources as Windows finds them in the executable: the icon group, the
// common-controls manifest and the version.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <set>
#include <span>
#include <string>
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

// What Windows takes from the manifest, asked through the process's activation context (the
// executable's manifest), as the loader and user32 ask it.
std::wstring setting(const wchar_t* ns, const wchar_t* name) {
  wchar_t buf[128] = {};
  SIZE_T written = 0;
  if (!QueryActCtxSettingsW(0, nullptr, ns, name, buf, 128, &written)) return L"<none>";
  return buf;
}

TEST(Resources, ManifestSettingsAsWindowsReadsThem) {
  constexpr const wchar_t* ws2005 = L"http://schemas.microsoft.com/SMI/2005/WindowsSettings";
  constexpr const wchar_t* ws2016 = L"http://schemas.microsoft.com/SMI/2016/WindowsSettings";
  constexpr const wchar_t* ws2019 = L"http://schemas.microsoft.com/SMI/2019/WindowsSettings";
  struct Case {
    const wchar_t* ns;
    const wchar_t* name;
    const wchar_t* value;
  } cases[] = {
      {ws2005, L"dpiAware", L"true/pm"},
      {ws2016, L"dpiAwareness", L"PerMonitorV2, PerMonitor"},
      {ws2016, L"longPathAware", L"true"},
      {ws2019, L"activeCodePage", L"UTF-8"},
  };
  for (const Case& c : cases) EXPECT_EQ(setting(c.ns, c.name), c.value) << c.name;
}

TEST(Resources, ManifestDeclaresWindows10And11) {
  // ACTIVATION_CONTEXT_COMPATIBILITY_INFORMATION: the count, then one entry per supportedOS (its
  // GUID first; later SDKs add a field to the entry, so the GUID is looked for, not placed).
  alignas(8) uint8_t buf[512] = {};
  SIZE_T written = 0;
  ASSERT_TRUE(QueryActCtxW(QUERY_ACTCTX_FLAG_NO_ADDREF, nullptr, nullptr, CompatibilityInformationInActivationContext,
                           buf, sizeof buf, &written));
  ASSERT_EQ(u32(buf, 0), 1u);
  const GUID windows10{0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}};
  const auto* id = reinterpret_cast<const uint8_t*>(&windows10);
  EXPECT_NE(std::search(buf + 4, buf + std::min<SIZE_T>(written, sizeof buf), id, id + sizeof windows10),
            buf + std::min<SIZE_T>(written, sizeof buf));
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
