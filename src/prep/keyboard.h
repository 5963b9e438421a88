#pragma once
// The scanner answers SX32 as key strokes of a US keyboard: it sends key positions, and the PC's
// active layout (Russian, say) would turn them into other characters. The version field therefore
// maps each key position to its US character itself. This is the platform-free part of that
// filter; the Windows side feeds it the message and GetKeyState.

#include <cstdint>
#include <functional>
#include <optional>

namespace tavo {

inline constexpr uint32_t kWMKeyDown = 0x0100;
inline constexpr uint32_t kWMChar = 0x0102;

namespace vk {
inline constexpr int Return = 0x0D;
inline constexpr int Shift = 0x10;
inline constexpr int Control = 0x11;
inline constexpr int Menu = 0x12;  // Alt
inline constexpr int Capital = 0x14;
inline constexpr int LWin = 0x5B;
inline constexpr int RWin = 0x5C;
}  // namespace vk

// The character a US layout gives for a key position (scan code set 1), or none. Keypad keys are
// recognised by their virtual key (Num Lock on), before the extended flag rules out the rest.
std::optional<char> usPhysicalChar(uint8_t scanCode, bool extended, bool shift, bool capsLock, uint32_t virtualKey);

// GetKeyState: high bit = down, low bit = toggled.
using keyStateFn = std::function<int16_t(int virtualKey)>;

struct versionKeyAction {
  bool consumed = false;   // the message goes neither to IsDialogMessageW nor to translation
  std::optional<char> ch;  // send WM_CHAR with this character and the key-down's lParam to the field
};

// Decides one queued message. fieldActive: the message is for the version field, page 1 is
// shown, no worker runs and a scanner is confirmed. Ctrl, Alt and the Windows keys pass (editing
// shortcuts keep working); Enter is swallowed so that the scanner's trailing Enter neither inserts
// nor presses a default button; keys without a US character are left to Windows.
versionKeyAction decideVersionKey(bool fieldActive, uint32_t message, uintptr_t wParam, intptr_t lParam,
                                  const keyStateFn& keyState);

}  // namespace tavo
