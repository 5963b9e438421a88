#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "base/sha.h"
#include "base/text.h"

namespace tavo {
namespace {

std::span<const uint8_t> bytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

TEST(Sha, KnownVectors) {
  EXPECT_EQ(hexLower(sha1(bytes("abc"))), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(hexLower(sha1(bytes(""))), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(hexLower(sha256(bytes("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hexLower(sha256(bytes(""))), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const std::string million(1000000, 'a');
  EXPECT_EQ(hexLower(sha256(bytes(million))), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha, StreamingEqualsOneShotAtEveryBoundary) {
  std::mt19937 rng(7);
  std::vector<uint8_t> data(300);
  for (auto& b : data) b = uint8_t(rng());
  for (size_t cut : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 128u, 299u}) {
    Sha256 s;
    s.update(std::span(data).first(cut));
    s.update(std::span(data).subspan(cut));
    EXPECT_EQ(s.finish(), sha256(data)) << cut;
  }
}

// Both engines (the processor's SHA extensions where present, and the portable rounds) give the
// same digests, across block boundaries and odd update sizes.
TEST(Sha, PortableAndAcceleratedAgree) {
  std::mt19937 rng(5);
  std::vector<uint8_t> data(10000);
  for (auto& b : data) b = uint8_t(rng());
  for (size_t n : {0u, 3u, 64u, 65u, 1000u, 10000u}) {
    Sha256 portable(false), fast(true);
    for (size_t at = 0; at < n; at += 77) {
      auto part = std::span(data).subspan(at, std::min<size_t>(77, n - at));
      portable.update(part);
      fast.update(part);
    }
    const Sha256Digest want = portable.finish();
    EXPECT_EQ(fast.finish(), want) << n;
    EXPECT_EQ(want, sha256(std::span(data).first(n))) << n;
  }
}

#ifndef _WIN32
// The digests agree with the system's own tools on random files of awkward sizes.
TEST(Sha, AgreesWithCoreutils) {
  std::mt19937 rng(11);
  for (size_t n : {0u, 1u, 55u, 64u, 1000u, 70001u}) {
    std::vector<uint8_t> data(n);
    for (auto& b : data) b = uint8_t(rng());
    const std::string path = testing::TempDir() + "/sha_input-" + std::to_string(std::random_device{}()) + ".bin";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(n));
    for (auto [tool, want] :
         {std::pair{"sha1sum", hexLower(sha1(data))}, std::pair{"sha256sum", hexLower(sha256(data))}}) {
      FILE* p = popen((std::string(tool) + " " + path).c_str(), "r");
      ASSERT_TRUE(p);
      char buf[128] = {};
      ASSERT_TRUE(fgets(buf, sizeof buf, p));
      pclose(p);
      EXPECT_EQ(std::string(buf).substr(0, want.size()), want) << tool << " " << n;
    }
    std::remove(path.c_str());
  }
}
#endif

}  // namespace
}  // namespace tavo
