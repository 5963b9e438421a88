#include "ota/frames.h"

namespace tavo {
namespace {

void put16(std::vector<uint8_t>& f, uint16_t v) {
  f.push_back(uint8_t(v));
  f.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& f, uint32_t v) {
  for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i)));
}

std::vector<uint8_t> header(uint8_t op, uint16_t lengthField, uint32_t word, size_t total) {
  std::vector<uint8_t> f;
  f.reserve(total);
  f.push_back(op);
  put16(f, lengthField);
  put32(f, word);
  return f;
}

}  // namespace

std::vector<uint8_t> pageEraseFrame(uint32_t address) { return header(opPageErase, 7, address, 7); }

std::vector<uint8_t> writeDataFrame(uint32_t address, std::span<const uint8_t> data) {
  std::vector<uint8_t> f = header(opWriteData, 9, address, 9 + data.size());
  put16(f, uint16_t(data.size()));
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

std::vector<uint8_t> rebootFrame(uint32_t length, uint32_t checksum) {
  std::vector<uint8_t> f = header(opReboot, 10, length, 11);
  put32(f, checksum);
  return f;
}

}  // namespace tavo
