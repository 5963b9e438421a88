#pragma once
// The module's OTA command frames. Every frame starts with opcode (u8), a length field that is a
// constant of the command (u16) and an address or length (u32), all little-endian.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tavo {

inline constexpr std::array<uint8_t, 7> nvdsTypeFrame{0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00};
inline constexpr std::array<uint8_t, 7> getStrBaseFrame{0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00};

inline constexpr uint8_t opNvdsType = 0x00;
inline constexpr uint8_t opGetStrBase = 0x01;
inline constexpr uint8_t opPageErase = 0x03;
inline constexpr uint8_t opWriteData = 0x05;
inline constexpr uint8_t opReboot = 0x09;

std::vector<uint8_t> pageEraseFrame(uint32_t address);
// data: 1 to 65535 bytes (the update sends at most 235); the bytes are copied.
std::vector<uint8_t> writeDataFrame(uint32_t address, std::span<const uint8_t> data);
std::vector<uint8_t> rebootFrame(uint32_t length, uint32_t checksum);

}  // namespace tavo
