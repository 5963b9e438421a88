#include "sim/module/checksum.h"

#include <array>

namespace tavo {
namespace {

// The reflected CRC-32 table of the polynomial 0xEDB88320, built bit by bit.
const std::array<uint32_t, 256>& table() {
  static const std::array<uint32_t, 256> t = [] {
    std::array<uint32_t, 256> out{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int bit = 0; bit < 8; ++bit) {
        const bool low = (c & 1) != 0;
        c >>= 1;
        if (low) c ^= 0xEDB88320u;
      }
      out[i] = c;
    }
    return out;
  }();
  return t;
}

}  // namespace

uint32_t moduleChecksum(std::span<const uint8_t> bytes, uint32_t from) {
  int32_t h = int32_t(from);
  for (const uint8_t b : bytes) {
    // The module's C divides the signed h by 256, which truncates toward zero.
    const int32_t quotient = h / 256;
    const uint8_t index = uint8_t(uint32_t(quotient) ^ b);
    h = int32_t((uint32_t(h) << 8) ^ table()[index]);
  }
  return uint32_t(h);
}

}  // namespace tavo
