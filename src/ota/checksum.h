#pragma once
// The firmware checksum carried by REBOOT: a table-driven CRC-32 variant of the module's own.

#include <array>
#include <cstdint>
#include <span>

namespace tavo {

// The reflected CRC-32 table (polynomial 0xEDB88320), fixed at compile time and read-only.
inline constexpr std::array<uint32_t, 256> crcTable = [] {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[i] = c;
  }
  return t;
}();

// Over exactly the bytes given; no initial or final inversion. `from` continues an earlier value:
// checksum(b, checksum(a)) is the checksum of a followed by b.
uint32_t checksum(std::span<const uint8_t> bytes, uint32_t from = 0);

}  // namespace tavo
