#include <cstdio>
#include <string>

#include "base/sha.h"
#include "base/text.h"
#include "figures.h"
#include "measure.h"
#include "ota/checksum.h"

namespace tavo::bench {
namespace {

constexpr int runs = 5;

// The floor a byte-serial CRC reaches: the textbook loop, one table look-up per byte, each
// depending on the one before, compiled here with the same compiler and flags.
[[gnu::noinline]] uint32_t tableCRC(std::span<const uint8_t> bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (uint8_t b : bytes) c = crcTable[(c ^ b) & 0xFFu] ^ (c >> 8);
  return ~c;
}

std::string opensslDigest(const std::string& file) {
  FILE* p = popen(("openssl dgst -sha256 -r '" + file + "'").c_str(), "r");
  if (!p) return "";
  char buf[160] = {};
  const bool got = std::fgets(buf, sizeof buf, p) != nullptr;
  pclose(p);
  return got ? std::string(buf).substr(0, 64) : "";
}

}  // namespace

std::vector<row> hashFigures(const std::string& file, std::span<const uint8_t> image, const std::string& tool) {
  const std::string mb = mib(double(image.size()));
  double openssl = 1e9, loop = 1e9, crc = 1e9, fast = 1e9, portable = 1e9, cli = 1e9;
  volatile uint32_t keep = 0;  // the loops' results are used
  Sha256Digest fastDigest{}, portableDigest{};
  bool ran = true;
  // Interleaved, so that a slow moment of the machine hits every figure alike.
  for (int i = 0; i < runs; ++i) {
    processRun r = runProcess({"openssl", "dgst", "-sha256", file});
    ran = ran && r.status == 0;
    openssl = std::min(openssl, r.seconds);
    loop = std::min(loop, seconds([&] { keep = tableCRC(image); }));
    crc = std::min(crc, seconds([&] { keep = checksum(image); }));
    fast = std::min(fast, seconds([&] { fastDigest = sha256(image); }));
    portable = std::min(portable, seconds([&] {
                          Sha256 s(false);
                          s.update(image);
                          portableDigest = s.finish();
                        }));
    processRun c = runProcess({tool, "checksum", file});
    ran = ran && c.status == 0;
    cli = std::min(cli, c.seconds);
  }
  (void)keep;
  const std::string want = opensslDigest(file);
  const bool agree = want.size() == 64 && want == hexLower(fastDigest) && want == hexLower(portableDigest);
  const std::string engine = Sha256::accelerated() ? "SHA extensions" : "portable rounds";
  const std::string crcBase = "byte-serial table CRC-32 loop " + secs(loop);
  const std::string shaBase = "openssl dgst -sha256 " + secs(openssl);
  std::vector<row> rows;
  // The module's signed division by 256 puts an add and a select on the chain from one byte to
  // the next, on top of the loop's shift, mask and look-up.
  rows.push_back(
      {"REBOOT checksum, " + mb + " in memory", secs(crc), crcBase, times(crc / loop), "<= 1.50 x", crc <= 1.5 * loop});
  rows.push_back({"SHA-256 (" + engine + "), " + mb + " in memory", secs(fast), shaBase, times(fast / openssl),
                  "<= 1.20 x", ran && fast <= 1.2 * openssl});
  rows.push_back({"  SHA-256, portable rounds", secs(portable), shaBase, times(portable / openssl), "", -1});
  // The command reads the file and computes both: the tools that do each, one after the other.
  const double both = openssl + loop;
  rows.push_back({"tavo-ota checksum FILE (reads, checksum, SHA-256)", secs(cli), "openssl + CRC loop " + secs(both),
                  times(cli / both), "<= 1.50 x", ran && cli <= 1.5 * both});
  rows.push_back(
      {"  digests agree with openssl dgst -sha256 (both engines)", agree ? "yes" : "NO", "", "", "agree", agree});
  return rows;
}

}  // namespace tavo::bench
