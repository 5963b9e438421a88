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

std::string sha256sumOf(const std::string& file) {
  FILE* p = popen(("sha256sum '" + file + "'").c_str(), "r");
  if (!p) return "";
  char buf[128] = {};
  const bool got = std::fgets(buf, sizeof buf, p) != nullptr;
  pclose(p);
  return got ? std::string(buf).substr(0, 64) : "";
}

}  // namespace

std::vector<row> hashFigures(const std::string& file, std::span<const uint8_t> image, const std::string& tool) {
  const std::string mb = mib(double(image.size()));
  double coreutils = 1e9, both = 1e9, crc = 1e9, fast = 1e9, portable = 1e9, cli = 1e9;
  uint32_t sum = 0;
  Sha256Digest fastDigest{}, portableDigest{};
  bool ran = true;
  // Interleaved, so that a slow moment of the machine hits every figure alike.
  for (int i = 0; i < runs; ++i) {
    processRun r = runProcess({"sha256sum", file});
    ran = ran && r.status == 0;
    coreutils = std::min(coreutils, r.seconds);
    both = std::min(both, seconds([&] {
      sum = checksum(image);
      fastDigest = sha256(image);
    }));
    crc = std::min(crc, seconds([&] { sum = checksum(image); }));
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
  const std::string want = sha256sumOf(file);
  const bool agree = want == hexLower(fastDigest) && want == hexLower(portableDigest);
  const std::string base = "sha256sum " + secs(coreutils);
  const std::string engine = Sha256::accelerated() ? "SHA extensions" : "portable rounds";
  std::vector<row> rows;
  rows.push_back({"checksum + SHA-256 (" + engine + "), " + mb + " in memory", secs(both), base,
                  times(both / coreutils), "<= 1.20 x", ran && both <= 1.2 * coreutils});
  rows.push_back({"tavo-ota checksum FILE (reads, checksum, SHA-256)", secs(cli), base, times(cli / coreutils),
                  "<= 1.20 x", ran && cli <= 1.2 * coreutils});
  rows.push_back({"  checksum alone", secs(crc), base, times(crc / coreutils), "", -1});
  rows.push_back({"  SHA-256 alone, " + engine, secs(fast), base, times(fast / coreutils), "", -1});
  rows.push_back({"  SHA-256 alone, portable rounds", secs(portable), base, times(portable / coreutils), "", -1});
  rows.push_back({"  digests agree with sha256sum (both engines)", agree ? "yes" : "NO", "", "", "agree", agree});
  (void)sum;
  return rows;
}

}  // namespace tavo::bench
