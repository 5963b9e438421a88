#include "ota/checksum.h"

namespace tavo {

uint32_t checksum(std::span<const uint8_t> bytes, uint32_t from) {
  int32_t h = int32_t(from);
  for (uint8_t b : bytes) {
    // The module divides h by 256 truncating toward zero, which for negative h is an arithmetic
    // shift of h + 255. The byte is folded in above bit 8 so that one extraction of bits 8..15
    // gives the index: the chain from one table entry to the next stays this short.
    const int32_t z = h < 0 ? h + 255 : h;
    const uint32_t index = ((uint32_t(z) ^ (uint32_t(b) << 8)) >> 8) & 0xFFu;
    h = int32_t((uint32_t(h) << 8) ^ crcTable[index]);
  }
  return uint32_t(h);
}

}  // namespace tavo
