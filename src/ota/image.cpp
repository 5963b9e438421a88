#include "ota/image.h"

#include <algorithm>

#include "ota/checksum.h"
#include "ota/firmware.h"
#include "ota/update.h"

namespace tavo {

imageDigests digestsOf(std::span<const uint8_t> image) {
  // Both in one pass, a block at a time: the checksum is one long chain of table look-ups, and the
  // SHA-256 rounds of the same block run in the gaps it leaves.
  imageDigests d;
  Sha256 sha;
  const size_t head = std::min(image.size(), otaUnsummedBytes);
  sha.update(image.first(head));
  for (size_t at = head; at < image.size(); at += 64) {
    const std::span<const uint8_t> block = image.subspan(at, std::min<size_t>(64, image.size() - at));
    d.rebootChecksum = checksum(block, d.rebootChecksum);
    sha.update(block);
  }
  d.sha256 = sha.finish();
  return d;
}

sharedImage makeImage(std::string path, std::vector<uint8_t> bytes) {
  auto image = std::make_shared<firmwareImage>();
  const imageDigests d = digestsOf(bytes);
  image->path = std::move(path);
  image->bytes = std::move(bytes);
  image->sha256 = d.sha256;
  image->rebootChecksum = d.rebootChecksum;
  return image;
}

Result<sharedImage> loadImage(const std::string& path) {
  Result<uint64_t> size = acceptFirmwareFile(path);
  if (!size) return fail(size.error());
  return readImage(path, *size);
}

Result<sharedImage> readImage(const std::string& path, uint64_t expectedSize) {
  Result<std::vector<uint8_t>> bytes = readFirmware(path, expectedSize);
  if (!bytes) return fail(bytes.error());
  return makeImage(path, std::move(*bytes));
}

}  // namespace tavo
