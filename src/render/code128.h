#pragma once
// Code 128, code set B, as the scanner's configuration symbols use it: start B, optionally the
// reader-programming character FNC3, the characters, the modulo-103 check character, stop.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tavo {

inline constexpr int kCode128StartB = 104;
inline constexpr int kCode128FNC3 = 96;  // in code set B
inline constexpr int kCode128Stop = 106;

// Symbol values from start to stop; fails on a character outside code set B (0x20..0x7F).
Result<std::vector<int>> code128B(std::string_view text, bool fnc3);

// The check character of the values from the start character up to (without) the check itself.
int code128Check(const std::vector<int>& values);

// Bar and space widths in modules of one symbol value (6 elements; 7 for stop), bar first.
std::string_view code128Pattern(int value);

// The whole symbol as modules, true = bar, without quiet zones.
std::vector<bool> code128Modules(const std::vector<int>& values);

}  // namespace tavo
