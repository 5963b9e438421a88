#include "render/palette.h"

#include <array>

namespace tavo {
namespace {

struct entry {
  std::string_view name;
  uint32_t light;
  uint32_t dark;
};

// Indexed by colorKey.
constexpr std::array<entry, kColorKeys> kTable{{
    {"Background", 0xEAEAEA, 0x111214},
    {"Surface", 0xFFFFFF, 0x1B1B1D},
    {"Card", 0xFFFFFF, 0x202124},
    {"Input", 0xFFFFFF, 0x151618},
    {"Border", 0xD9DDE0, 0x4B4D50},
    {"Text", 0x000000, 0xF5F5F5},
    {"Title", 0x000000, 0xFFFFFF},
    {"Muted", 0x53616A, 0xBBC3C8},
    {"Accent", 0xE4003A, 0xE4003A},
    {"AccentDark", 0xBC0030, 0xB6002E},
    {"AccentLight", 0xFFF6F8, 0x40202A},
    {"ChipAccentText", 0xE4003A, 0xFFE3EB},
    {"LogBackground", 0xF8F9FA, 0x151618},
    {"Success", 0x1D7547, 0x80D5A3},
    {"Warning", 0x985B00, 0xF6C16B},
    {"Danger", 0xB70030, 0xFF9CB3},
    {"Disabled", 0xEAEAEA, 0x353639},
    {"DisabledText", 0x53616A, 0xA2A9AD},
}};

bool gDark = false;

}  // namespace

uint32_t paletteColor(colorKey k, bool dark) {
  const entry& e = kTable[static_cast<size_t>(k)];
  return dark ? e.dark : e.light;
}

std::string_view keyName(colorKey k) { return kTable[static_cast<size_t>(k)].name; }

std::optional<colorKey> keyByName(std::string_view name) {
  for (size_t i = 0; i < kTable.size(); ++i)
    if (kTable[i].name == name) return static_cast<colorKey>(i);
  return std::nullopt;
}

bool darkTheme() { return gDark; }
void setDarkTheme(bool dark) { gDark = dark; }
uint32_t color(colorKey k) { return paletteColor(k, gDark); }

roleKeys controlKeys(std::string_view role, uint32_t message) {
  using K = colorKey;
  roleKeys r{K::Text, K::Card};
  if (role == "Log") r = {K::Text, K::LogBackground};
  else if (role == "Input") r = {K::Text, K::Input};
  else if (role == "Muted") r = {K::Muted, K::Card};
  else if (role == "Header") r = {K::Title, K::Surface};
  else if (role == "HeaderMuted") r = {K::Muted, K::Surface};
  else if (role == "Footer") r = {K::Muted, K::Surface};
  else if (role == "Placeholder") r = {K::Muted, K::LogBackground};
  else if (role == "BackgroundMuted") r = {K::Muted, K::Background};
  else if (role == "Success") r = {K::Success, K::Card};
  else if (role == "Warning") r = {K::Warning, K::Card};
  // The warning while the module's flash may be changing: the card's colour on the warning's.
  else if (role == kWarningEmphasis) r = {K::Card, K::Warning};
  // Edit fields and the list and edit parts of combo boxes always look like inputs.
  if ((message == kCtlColorEdit || message == kCtlColorListBox) && role != "Log") r.background = K::Input;
  return r;
}

roleColors controlColors(std::string_view role, uint32_t message, bool dark) {
  roleKeys k = controlKeys(role, message);
  return {paletteColor(k.text, dark), paletteColor(k.background, dark)};
}

}  // namespace tavo
