#include "ota/checksum.h"

namespace tavo {

uint32_t checksum(std::span<const uint8_t> bytes) {
  int32_t h = 0;
  for (uint8_t b : bytes) {
    // The module divides (truncating toward zero); for negative h an arithmetic shift would give
    // a different index, so the division is what has to be reproduced.
    int32_t q = h / 256;
    uint32_t index = (uint32_t(b) ^ uint32_t(q)) & 0xFFu;
    h = int32_t((uint32_t(h) << 8) ^ crcTable[index]);
  }
  return uint32_t(h);
}

}  // namespace tavo
