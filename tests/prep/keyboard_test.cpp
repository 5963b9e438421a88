#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "prep/keyboard.h"

namespace tavo {
namespace {

struct keys {
  std::map<int, int16_t> state;
  keys& down(int k) {
    state[k] = static_cast<int16_t>(0x8000);
    return *this;
  }
  keys& toggled(int k) {
    state[k] |= 1;
    return *this;
  }
  keyStateFn fn() const {
    return [s = state](int k) {
      auto it = s.find(k);
      return it == s.end() ? int16_t{0} : it->second;
    };
  }
};

intptr_t keyLParam(uint8_t scan, bool extended = false) {
  return static_cast<intptr_t>(1u | (uint32_t{scan} << 16) | (extended ? 1u << 24 : 0u));
}

// Feeds key-downs to the field filter and collects what the field receives.
std::string typeKeys(const std::vector<std::pair<uint32_t, uint8_t>>& strokes, const keys& k) {
  std::string out;
  for (auto [virtualKey, scan] : strokes) {
    versionKeyAction a = decideVersionKey(true, kWMKeyDown, virtualKey, keyLParam(scan), k.fn());
    EXPECT_TRUE(a.consumed);
    if (a.ch) out += *a.ch;
  }
  return out;
}

TEST(VersionKey, RussianLayoutGivesUSCharacters) {
  // Virtual keys as a Russian layout reports them: the key at US '.' types 'ю' there, and the
  // layout's own '.' sits at US '/'; only the scan code tells the scanner's intent.
  EXPECT_EQ(typeKeys({{0x31, 0x02}, {0xBE, 0x34}, {0x32, 0x03}, {0xBE, 0x34}, {0x33, 0x04}}, keys{}), "1.2.3");
  EXPECT_EQ(typeKeys({{'Q', 0x10}, {'W', 0x11}, {'E', 0x12}, {'1', 0x02}}, keys{}), "qwe1");
  EXPECT_EQ(typeKeys({{'2', 0x03}}, keys{}.down(vk::Shift)), "@");
}

TEST(VersionKey, CapsLockOnlyAffectsLetters) {
  keys caps = keys{}.toggled(vk::Capital);
  keys capsShift = keys{}.toggled(vk::Capital).down(vk::Shift);
  EXPECT_EQ(typeKeys({{'A', 0x1E}, {'Z', 0x2C}, {'2', 0x03}, {0xBA, 0x27}}, caps), "AZ2;");
  EXPECT_EQ(typeKeys({{'A', 0x1E}, {'Z', 0x2C}, {'2', 0x03}, {0xBA, 0x27}}, capsShift), "az@:");
}

TEST(VersionKey, Passes) {
  struct {
    const char* what;
    bool active;
    uint32_t message;
    uintptr_t virtualKey;
    intptr_t lParam;
    keys k;
  } cases[] = {
      {"field not active", false, kWMKeyDown, 'Q', keyLParam(0x10), {}},
      {"key up", true, 0x0101, 'Q', keyLParam(0x10), {}},
      {"Alt+key (syskeydown)", true, 0x0104, 'Q', keyLParam(0x10), {}},
      {"char", true, kWMChar, 'q', keyLParam(0x10), {}},
      {"Ctrl+V", true, kWMKeyDown, 'V', keyLParam(0x2F), keys{}.down(vk::Control)},
      {"Ctrl+Enter", true, kWMKeyDown, vk::Return, keyLParam(0x1C), keys{}.down(vk::Control)},
      {"AltGr", true, kWMKeyDown, 'Q', keyLParam(0x10), keys{}.down(vk::Menu)},
      {"left Win", true, kWMKeyDown, 'E', keyLParam(0x12), keys{}.down(vk::LWin)},
      {"right Win", true, kWMKeyDown, 'E', keyLParam(0x12), keys{}.down(vk::RWin)},
      {"Backspace", true, kWMKeyDown, 0x08, keyLParam(0x0E), {}},
      {"Tab", true, kWMKeyDown, 0x09, keyLParam(0x0F), {}},
      {"Delete (extended)", true, kWMKeyDown, 0x2E, keyLParam(0x53, true), {}},
      {"arrow (extended 0x4B)", true, kWMKeyDown, 0x25, keyLParam(0x4B, true), {}},
      {"keypad 1, Num Lock off", true, kWMKeyDown, 0x23, keyLParam(0x4F), {}},
      {"F1", true, kWMKeyDown, 0x70, keyLParam(0x3B), {}},
      {"Shift alone", true, kWMKeyDown, vk::Shift, keyLParam(0x2A), {}},
  };
  for (auto& c : cases) {
    versionKeyAction a = decideVersionKey(c.active, c.message, c.virtualKey, c.lParam, c.k.fn());
    EXPECT_FALSE(a.consumed) << c.what;
    EXPECT_FALSE(a.ch) << c.what;
  }
}

TEST(VersionKey, EnterIsSwallowed) {
  for (bool extended : {false, true}) {  // main block and keypad Enter
    versionKeyAction a = decideVersionKey(true, kWMKeyDown, vk::Return, keyLParam(0x1C, extended), keys{}.fn());
    EXPECT_TRUE(a.consumed);
    EXPECT_FALSE(a.ch);
  }
}

TEST(UsPhysicalChar, Table) {
  struct {
    uint8_t scan;
    bool extended, shift, caps;
    uint32_t virtualKey;
    std::optional<char> want;
  } cases[] = {
      {0x02, false, false, false, 0, '1'},
      {0x0D, false, false, false, 0, '='},
      {0x0D, false, true, false, 0, '+'},
      {0x0E, false, false, false, 0, std::nullopt},  // Backspace
      {0x0F, false, false, false, 0, std::nullopt},  // Tab
      {0x10, false, false, false, 0, 'q'},
      {0x1B, false, true, false, 0, '}'},
      {0x1C, false, false, false, 0, std::nullopt},  // Enter
      {0x1D, false, false, false, 0, std::nullopt},  // Ctrl
      {0x1E, false, false, true, 0, 'A'},
      {0x28, false, false, false, 0, '\''},
      {0x28, false, true, true, 0, '"'},  // Caps Lock leaves punctuation alone
      {0x29, false, false, false, 0, '`'},
      {0x29, false, true, false, 0, '~'},
      {0x2A, false, false, false, 0, std::nullopt},
      {0x2B, false, false, false, 0, '\\'},
      {0x2B, false, true, false, 0, '|'},
      {0x2C, false, true, false, 0, 'Z'},
      {0x35, false, false, false, 0, '/'},
      {0x35, false, true, false, 0, '?'},
      {0x36, false, false, false, 0, std::nullopt},
      {0x39, false, true, false, 0, ' '},
      {0x3A, false, false, false, 0, std::nullopt},
      {0x00, false, false, false, 0, std::nullopt},
      {0x10, true, false, false, 0, std::nullopt},  // extended keys have no US character
      {0x35, true, false, false, 0x6F, '/'},        // keypad '/' is extended but known by its virtual key
      {0x52, false, false, false, 0x60, '0'},
      {0x49, false, true, false, 0x69, '9'},  // Shift does not touch keypad digits
      {0x37, false, false, false, 0x6A, '*'},
      {0x4E, false, false, false, 0x6B, '+'},
      {0x4A, false, false, false, 0x6D, '-'},
      {0x53, false, false, false, 0x6E, '.'},
      {0x53, false, false, false, 0x6C, std::nullopt},  // VK_SEPARATOR
  };
  for (auto& c : cases)
    EXPECT_EQ(usPhysicalChar(c.scan, c.extended, c.shift, c.caps, c.virtualKey), c.want)
        << std::hex << int(c.scan) << " vk " << c.virtualKey;
}

}  // namespace
}  // namespace tavo
