#pragma once
// The Configuration Manager's multi-string: texts each ended by a NUL, the list by an empty one.

#include <span>
#include <string>
#include <vector>

namespace tavo {

// Texts up to the first empty one or the end of the buffer; units after the last NUL are unused.
std::vector<std::string> decodeMultiSZ(std::span<const char16_t> buffer);

}  // namespace tavo
