#pragma once
// The image an update sends: the bytes read once from the firmware file, checked once, with the
// digests computed once (SHA-256 for the records, the module's REBOOT checksum). Immutable and
// shared: every unit of a station sends the same bytes, and the records and the verdict speak of
// them, whatever happens to the file afterwards.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/sha.h"

namespace tavo {

struct firmwareImage {
  std::string path;  // the file it was read from, as chosen or given (UTF-8)
  std::vector<uint8_t> bytes;
  Sha256Digest sha256{};
  uint32_t rebootChecksum = 0;  // as REBOOT carries it
};
using sharedImage = std::shared_ptr<const firmwareImage>;

// SHA-256 and the REBOOT checksum of bytes, in one pass.
struct imageDigests {
  Sha256Digest sha256{};
  uint32_t rebootChecksum = 0;
};
imageDigests digestsOf(std::span<const uint8_t> bytes);

// An image of these bytes, with their digests.
sharedImage makeImage(std::string path, std::vector<uint8_t> bytes);
// The file as the window's check takes it (acceptFirmwareFile), then read whole: refused with the
// check's error (its cause says what is wrong with the file).
Result<sharedImage> loadImage(const std::string& path);
// The file read whole, provided it is still a regular file of expectedSize bytes (readFirmware):
// the window's choice at the moment the operator confirms the update.
Result<sharedImage> readImage(const std::string& path, uint64_t expectedSize);

}  // namespace tavo
