#include "render/buttons.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

struct buttonCase {
  const char* what;
  int id;
  unsigned state;
  int page;
  colorKey outer, border, face, text;
  bool white;
};

TEST(Buttons, ColoursByClassAndState) {
  using K = colorKey;
  const buttonCase cases[] = {
      {"plain", 101, 0, 2, K::Card, K::Border, K::Surface, K::Text, false},
      {"plain pressed", 101, kOdsSelected, 2, K::Card, K::Accent, K::AccentLight, K::Text, false},
      {"plain focused", 121, kOdsFocus, 1, K::Card, K::Accent, K::Surface, K::Text, false},
      {"plain disabled and focused", 121, kOdsDisabled | kOdsFocus, 1, K::Card, K::Border, K::Disabled, K::DisabledText,
       false},
      {"primary", 104, 0, 2, K::Card, K::Accent, K::Accent, K::Text, true},
      {"primary focused", 110, kOdsFocus, 1, K::Card, K::Accent, K::Accent, K::Text, true},
      {"primary pressed", 118, kOdsSelected | kOdsFocus, 1, K::Card, K::AccentDark, K::AccentDark, K::Text, true},
      {"primary disabled", 111, kOdsDisabled, 1, K::Card, K::Border, K::Disabled, K::DisabledText, false},
      {"footer", 113, 0, 1, K::Surface, K::Surface, K::Surface, K::Accent, false},
      {"footer focused", 114, kOdsFocus, 2, K::Surface, K::Accent, K::Surface, K::Accent, false},
      {"save log on page 1", 106, 0, 1, K::Background, K::Border, K::Surface, K::Text, false},
      {"save log on page 2", 106, 0, 2, K::Card, K::Border, K::Surface, K::Text, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const buttonKeys k = buttonColorKeys(c.id, c.state, c.page);
    EXPECT_EQ(k.outer, c.outer);
    EXPECT_EQ(k.border, c.border);
    EXPECT_EQ(k.face, c.face);
    EXPECT_EQ(k.whiteText, c.white);
    if (!c.white) {
      EXPECT_EQ(k.text, c.text);
    }
  }
}

TEST(Buttons, PrimaryTextIsWhiteInBothThemes) {
  for (bool dark : {false, true}) {
    const buttonColors c = buttonPalette(122, 0, 2, dark);
    EXPECT_EQ(c.text, 0xFFFFFFu);
    EXPECT_EQ(c.face, 0xE4003Au);
  }
  EXPECT_EQ(buttonPalette(104, kOdsSelected, 2, true).face, 0xB6002Eu);
}

TEST(Buttons, CaptionFonts) {
  EXPECT_EQ(captionFont(104), buttonFont::sectionFont);
  EXPECT_EQ(captionFont(113), buttonFont::smallFont);
  EXPECT_EQ(captionFont(117), buttonFont::smallFont);
  EXPECT_EQ(captionFont(101), buttonFont::normalFont);
  EXPECT_EQ(captionFont(106), buttonFont::normalFont);
}

}  // namespace
}  // namespace tavo
