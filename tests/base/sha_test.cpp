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

// Where the padding takes one block or two: messages that end just before, at and after the 56th
// byte of a block and its end, over one block and two. The bytes are (37 i + 11) mod 256; the
// digests are those sha256sum and sha1sum print for the same bytes.
TEST(Sha, DigestsAroundTheBlockEdges) {
  struct Case {
    size_t n;
    const char* sha256;
    const char* sha1;
  } cases[] = {
      {55, "2900465fcb533e05a158fd2b3be0e5e3b03740d83060aa3580e0d98a96bf2384",
       "c4622048cfef59b72875839ee7ae1cbcf55e7658"},
      {56, "31454ff48ef36af2f08fd511bdc37d9d5855ac23e992e5ff5445cb6b7674a674",
       "ddc12942656468475970fa4fa49161f52ed138e4"},
      {57, "bcc0a5d3791b985b7550e04ca660a6c63a589ba1edd2283c8e110e5b515df124",
       "c3299df7d6a56509d38a55d09ccf403d4a56d044"},
      {63, "5f6401b96532c36de4e65beec0409b69b1d181864c8009b7a04f43e5d56350d1",
       "7f8c3fa49f1297bd8b9feb964b6b419987f9f0d1"},
      {64, "94eb5de4943613fd048dc93393ab06877405faa39c11f53e9386083339833e7e",
       "a334b47180c61fd522f99905ec02c36f9e848211"},
      {65, "fc518669b6eb4b4dd91827ecacef86689c725bd5bab888fd3b26dbb196eec954",
       "dd27d9eb923d39687e10872c3e8133ba2f0a68a1"},
      {119, "b0dc41b1a384e2f1203f0351b38fbeaafceef577ce1191d5bfc25da39f721eae",
       "bea949473b1ec34747ce121c3293624b5d9d8f84"},
      {120, "5df24dd802ac26132ce608dcb5f09841eef039ee0f152acf98d26d17fe4e88e6",
       "bf05266acd3ec21592b4d42aaea97fa6f3e51926"},
      {128, "0aedd4856f8eba0963627336ad5144a9a7dbe12498e6066f0165fc97d8ddee4c",
       "3b1953091899492377f686c266b81d84b5d40f70"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data(c.n);
    for (size_t i = 0; i < c.n; ++i) data[i] = uint8_t(37 * i + 11);
    EXPECT_EQ(hexLower(sha1(data)), c.sha1) << c.n;
    for (bool accelerated : {false, true}) {
      Sha256 whole(accelerated);
      whole.update(data);
      EXPECT_EQ(hexLower(whole.finish()), c.sha256) << c.n << (accelerated ? " accelerated" : " portable");
      // Byte by byte: the buffer fills and empties at every boundary.
      Sha256 bytewise(accelerated);
      for (uint8_t b : data) bytewise.update(std::span(&b, 1));
      EXPECT_EQ(hexLower(bytewise.finish()), c.sha256) << c.n << " byte by byte";
    }
  }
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
