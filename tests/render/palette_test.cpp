#include "render/palette.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

struct paletteCase {
  colorKey key;
  uint32_t light, dark;
};

TEST(Palette, BothTables) {
  const paletteCase cases[] = {
      {colorKey::Background, 0xEAEAEA, 0x111214},    {colorKey::Surface, 0xFFFFFF, 0x1B1B1D},
      {colorKey::Card, 0xFFFFFF, 0x202124},          {colorKey::Input, 0xFFFFFF, 0x151618},
      {colorKey::Border, 0xD9DDE0, 0x4B4D50},        {colorKey::Text, 0x000000, 0xF5F5F5},
      {colorKey::Title, 0x000000, 0xFFFFFF},         {colorKey::Muted, 0x53616A, 0xBBC3C8},
      {colorKey::Accent, 0xE4003A, 0xE4003A},        {colorKey::AccentDark, 0xBC0030, 0xB6002E},
      {colorKey::AccentLight, 0xFFF6F8, 0x40202A},   {colorKey::ChipAccentText, 0xE4003A, 0xFFE3EB},
      {colorKey::LogBackground, 0xF8F9FA, 0x151618}, {colorKey::Success, 0x1D7547, 0x80D5A3},
      {colorKey::Warning, 0x985B00, 0xF6C16B},       {colorKey::Danger, 0xB70030, 0xFF9CB3},
      {colorKey::Disabled, 0xEAEAEA, 0x353639},      {colorKey::DisabledText, 0x53616A, 0xA2A9AD},
  };
  ASSERT_EQ(std::size(cases), size_t(kColorKeys));
  for (const auto& c : cases) {
    SCOPED_TRACE(keyName(c.key));
    EXPECT_EQ(paletteColor(c.key, false), c.light);
    EXPECT_EQ(paletteColor(c.key, true), c.dark);
    EXPECT_EQ(keyByName(keyName(c.key)), c.key);
  }
  EXPECT_EQ(keyByName("Nope"), std::nullopt);
}

TEST(Palette, ColorrefPutsRedInTheLowByte) {
  EXPECT_EQ(colorref(0xE4003A), 0x3A00E4u);
  EXPECT_EQ(colorref(0x123456), 0x563412u);
}

TEST(Palette, ActiveThemeSwitches) {
  ASSERT_FALSE(darkTheme());
  EXPECT_EQ(color(colorKey::Surface), 0xFFFFFFu);
  setDarkTheme(true);
  EXPECT_EQ(color(colorKey::Surface), 0x1B1B1Du);
  setDarkTheme(false);
  EXPECT_EQ(color(colorKey::Surface), 0xFFFFFFu);
}

struct roleCase {
  const char* role;
  uint32_t message;
  colorKey text, background;
};

TEST(Palette, ControlKeysByRoleAndMessage) {
  using K = colorKey;
  const roleCase cases[] = {
      {"", kCtlColorStatic, K::Text, K::Card},
      {"Card", kCtlColorStatic, K::Text, K::Card},
      {"Header", kCtlColorStatic, K::Title, K::Surface},
      {"HeaderMuted", kCtlColorStatic, K::Muted, K::Surface},
      {"Footer", kCtlColorStatic, K::Muted, K::Surface},
      {"Muted", kCtlColorStatic, K::Muted, K::Card},
      {"Placeholder", kCtlColorStatic, K::Muted, K::LogBackground},
      {"BackgroundMuted", kCtlColorStatic, K::Muted, K::Background},
      {"Success", kCtlColorStatic, K::Success, K::Card},
      {"Warning", kCtlColorBtn, K::Warning, K::Card},
      // The warning while the flash may be changing: the card's colour on the warning's.
      {"WarningEmphasis", kCtlColorStatic, K::Card, K::Warning},
      {"Input", kCtlColorStatic, K::Text, K::Input},  // a read-only edit reports STATIC
      {"Log", kCtlColorStatic, K::Text, K::LogBackground},
      {"Log", kCtlColorEdit, K::Text, K::LogBackground},
      {"Muted", kCtlColorEdit, K::Muted, K::Input},
      {"Placeholder", kCtlColorListBox, K::Muted, K::Input},
      {"", kCtlColorListBox, K::Text, K::Input},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.role << " 0x" << std::hex << c.message);
    const roleKeys k = controlKeys(c.role, c.message);
    EXPECT_EQ(k.text, c.text);
    EXPECT_EQ(k.background, c.background);
  }
}

TEST(Palette, StaticWithoutRoleInDarkTheme) {
  const roleColors c = controlColors("", kCtlColorStatic, true);
  EXPECT_EQ(c.text, 0xF5F5F5u);
  EXPECT_EQ(c.background, 0x202124u);
}

}  // namespace
}  // namespace tavo
