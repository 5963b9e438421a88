#pragma once
// The two colour themes. Every colour the window paints with is looked up here by key; colours are
// kept as 0xRRGGBB and turned into a Windows COLORREF (0x00BBGGRR) where a GDI call takes one.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavo {

enum class colorKey {
  Background,
  Surface,
  Card,
  Input,
  Border,
  Text,
  Title,
  Muted,
  Accent,
  AccentDark,
  AccentLight,
  ChipAccentText,
  LogBackground,
  Success,
  Warning,
  Danger,
  Disabled,
  DisabledText,
};
inline constexpr int kColorKeys = 18;

// 0xRRGGBB of the key in the light (dark = false) or dark table.
uint32_t paletteColor(colorKey k, bool dark);
std::string_view keyName(colorKey k);
std::optional<colorKey> keyByName(std::string_view name);

// 0xRRGGBB -> 0x00BBGGRR.
constexpr uint32_t colorref(uint32_t rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

// The active theme (light at start). UI thread only.
bool darkTheme();
void setDarkTheme(bool dark);
// The active table's colour of a key, 0xRRGGBB.
uint32_t color(colorKey k);

// Window messages whose answer colours a control.
inline constexpr uint32_t kCtlColorEdit = 0x0133;
inline constexpr uint32_t kCtlColorListBox = 0x0134;
inline constexpr uint32_t kCtlColorBtn = 0x0135;
inline constexpr uint32_t kCtlColorStatic = 0x0138;

// The role of a "Warning" label while it is emphasised: the warning's colour as its background.
inline constexpr std::string_view kWarningEmphasis = "WarningEmphasis";

struct roleKeys {
  colorKey text;
  colorKey background;
};
// Text and background keys of a control by its colour role ("" when it has none) and the
// WM_CTLCOLOR* message being answered.
roleKeys controlKeys(std::string_view role, uint32_t message);

struct roleColors {
  uint32_t text;        // 0xRRGGBB
  uint32_t background;  // 0xRRGGBB
};
roleColors controlColors(std::string_view role, uint32_t message, bool dark);

}  // namespace tavo
