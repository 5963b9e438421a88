#pragma once
// The module's own REBOOT checksum, as its firmware computes it: one byte at a time, with the
// signed division the module's C code makes. It is kept apart from the program's optimised one on
// purpose, so that the simulated module checks REBOOT against an oracle of its own: a fault in
// the program's checksum is then a REBOOT the module refuses, not one that every road agrees with.

#include <cstdint>
#include <span>

namespace tavo {

// Over exactly the bytes given, continuing `from`; no initial or final inversion.
uint32_t moduleChecksum(std::span<const uint8_t> bytes, uint32_t from = 0);

}  // namespace tavo
