#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "ota/checksum.h"
#include "ota/frames.h"
#include "ota/selftest.h"

namespace tavo {
namespace {

std::span<const uint8_t> bytes(std::string_view s) {
  return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

TEST(Frames, Layout) {
  EXPECT_EQ(hexLower(nvdsTypeFrame), "00030000000000");
  EXPECT_EQ(hexLower(getStrBaseFrame), "01030000000000");
  EXPECT_EQ(hexLower(pageEraseFrame(0x11223344)), "03070044332211");
  EXPECT_EQ(hexLower(pageEraseFrame(0xFFFFF000)), "03070000f0ffff");
  const uint8_t ab[] = {0xAA, 0xBB};
  EXPECT_EQ(hexLower(writeDataFrame(0x11223344, ab)), "050900443322110200aabb");
  EXPECT_EQ(hexLower(rebootFrame(0x12345678, 0xAABBCCDD)), "090a0078563412ddccbbaa");
}

TEST(Frames, WriteDataLengthFieldStaysNine) {
  const uint8_t one[] = {0x42};
  auto f1 = writeDataFrame(0, one);
  EXPECT_EQ(hexLower(f1), "05090000000000010042");
  std::vector<uint8_t> big(235, 0x5A);
  auto f = writeDataFrame(0x00010000, big);
  ASSERT_EQ(f.size(), 244u);
  EXPECT_EQ(f[1], 9);
  EXPECT_EQ(f[2], 0);
  EXPECT_EQ(f[7], 0xEB);
  EXPECT_EQ(f[8], 0x00);
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 9, f.end()), big);
}

// Bytes of a plain linear congruential generator (x = x * 1664525 + 1013904223, the high byte):
// the long check values below were computed apart from this program, one byte at a time.
std::vector<uint8_t> pseudoRandom(uint32_t seed, size_t n) {
  std::vector<uint8_t> out(n);
  for (auto& b : out) b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
  return out;
}

TEST(Checksum, CheckValues) {
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = uint8_t(i);
  std::vector<uint8_t> zeros(1000, 0);
  std::vector<uint8_t> lead(256, 0);
  lead.insert(lead.end(), {'1', '2', '3', '4', '5', '6', '7', '8', '9'});
  struct Case {
    const char* name;
    std::vector<uint8_t> in;
    uint32_t want;
  } cases[] = {
      {"123456789", {bytes("123456789").begin(), bytes("123456789").end()}, 0x6A8517BD},
      {"abc", {'a', 'b', 'c'}, 0x137D989B},
      {"empty", {}, 0},
      {"zeros", zeros, 0},
      {"00..FF", all, 0x3AE408D9},
      {"leading zeros", lead, 0x6A8517BD},
      // Long enough that h is negative with a low byte of 0 now and then (about one byte in 512),
      // where dividing by 256 and shifting h + 256 part ways.
      {"5000 pseudo-random", pseudoRandom(1, 5000), 0x82F6BC28},
      {"65553 pseudo-random", pseudoRandom(2, 65553), 0x9D6DA486},
      {"1 MiB pseudo-random", pseudoRandom(3, 1 << 20), 0x95B4C33F},
  };
  for (auto& c : cases) EXPECT_EQ(checksum(c.in), c.want) << c.name;
  // Continued from an earlier value, in two pieces as the module sums the pages it is sent.
  const std::vector<uint8_t> whole = pseudoRandom(2, 65553);
  const auto first = std::span(whole).first(30000);
  EXPECT_EQ(checksum(first), 0x37AB6B4Fu);
  EXPECT_EQ(checksum(std::span(whole).subspan(30000), checksum(first)), 0x9D6DA486u);
}

TEST(Checksum, Table) {
  EXPECT_EQ(crcTable[0], 0u);
  EXPECT_EQ(crcTable[1], 0x77073096u);
  EXPECT_EQ(crcTable[128], 0xEDB88320u);
  EXPECT_EQ(crcTable[255], 0x2D02EF8Du);
}

TEST(SelfTest, IdentifierCheckRunsFirstAndEndsIt) {
  std::vector<std::string> ran;
  auto checks = selfTestChecks([] { return false; });
  ASSERT_EQ(checks.front().name, "identifiers");
  for (auto& c : checks)
    c.run = [&ran, name = c.name, inner = c.run] {
      ran.push_back(name);
      return inner();
    };
  EXPECT_FALSE(runSelfTest(checks));
  EXPECT_EQ(ran, std::vector<std::string>{"identifiers"});
}

TEST(SelfTest, OrderAndFirstFailureEnds) {
  auto checks = selfTestChecks([] { return true; });
  std::vector<std::string> names;
  for (auto& c : checks) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"identifiers", "PAGE_ERASE", "WRITE_DATA", "REBOOT", "checksum"}));
  EXPECT_TRUE(runSelfTest(checks));
  // A failing middle check stops the later ones.
  int later = 0;
  checks[2].run = [] { return false; };
  checks[3].run = [&] {
    ++later;
    return true;
  };
  checks[4].run = [&] {
    ++later;
    return true;
  };
  EXPECT_FALSE(runSelfTest(checks));
  EXPECT_EQ(later, 0);
}

}  // namespace
}  // namespace tavo
