#include "prep/keyboard.h"

#include <string_view>

namespace tavo {
namespace {

struct keyRow {
  uint8_t first;
  std::string_view plain;
  std::string_view shifted;
};

constexpr keyRow kRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'", "ASDFGHJKL:\""},
    {0x29, "`", "~"},
    {0x2B, "\\", "|"},
    {0x2C, "zxcvbnm,./", "ZXCVBNM<>?"},
    {0x39, " ", " "},
};

bool down(const keyStateFn& keyState, int key) { return (static_cast<uint16_t>(keyState(key)) & 0x8000) != 0; }

}  // namespace

std::optional<char> usPhysicalChar(uint8_t scanCode, bool extended, bool shift, bool capsLock, uint32_t virtualKey) {
  if (virtualKey >= 0x60 && virtualKey <= 0x69) return static_cast<char>(virtualKey - 0x30);
  switch (virtualKey) {
    case 0x6A: return '*';
    case 0x6B: return '+';
    case 0x6D: return '-';
    case 0x6E: return '.';
    case 0x6F: return '/';
  }
  if (extended) return std::nullopt;
  for (const keyRow& r : kRows) {
    if (scanCode < r.first || scanCode >= r.first + r.plain.size()) continue;
    size_t n = scanCode - r.first;
    char plain = r.plain[n];
    bool upper = shift;
    if (plain >= 'a' && plain <= 'z' && capsLock) upper = !upper;
    return upper ? r.shifted[n] : plain;
  }
  return std::nullopt;
}

versionKeyAction decideVersionKey(bool fieldActive, uint32_t message, uintptr_t wParam, intptr_t lParam,
                                  const keyStateFn& keyState) {
  if (!fieldActive || message != kWMKeyDown) return {};
  for (int key : {vk::Control, vk::Menu, vk::LWin, vk::RWin})
    if (down(keyState, key)) return {};
  if (wParam == static_cast<uintptr_t>(vk::Return)) return {.consumed = true};
  bool shift = down(keyState, vk::Shift);
  bool caps = (keyState(vk::Capital) & 1) != 0;
  auto bits = static_cast<uint64_t>(lParam);
  auto scan = static_cast<uint8_t>((bits >> 16) & 0xFF);
  bool extended = ((bits >> 24) & 1) != 0;
  std::optional<char> ch = usPhysicalChar(scan, extended, shift, caps, static_cast<uint32_t>(wParam));
  if (!ch) return {};
  return {.consumed = true, .ch = ch};
}

}  // namespace tavo
