#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli.h"

namespace tavo {
namespace {

TEST(TavoOtaArgs, Parse) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: accepted
    cliArgs want;
  } cases[] = {
      {{"update", "fw.bin"}, "", {"update", "fw.bin"}},
      {{"update", "--real-time", "fw.bin"}, "", {"update", "fw.bin", 0, 1, true}},
      {{"checksum", "fw.bin"}, "", {"checksum", "fw.bin"}},
      {{"make-sample", "o.bin", "4097"}, "", {"make-sample", "o.bin", 4097}},
      {{"make-sample", "o.bin", "10", "--seed", "9"}, "", {"make-sample", "o.bin", 10, 9}},
      {{}, "no command", {}},
      {{"update"}, "update: wrong number of arguments", {}},
      {{"update", "a.bin", "b.bin"}, "update: wrong number of arguments", {}},
      {{"flash", "a.bin"}, "unknown command: flash", {}},
      {{"update", "a.bin", "--fast"}, "unknown option: --fast", {}},
      {{"checksum", "a.bin", "--real-time"}, "checksum: link options apply to update only", {}},
      {{"checksum", "a.bin", "--mtu", "23"}, "checksum: link options apply to update only", {}},
      {{"update", "a.bin", "--mtu", "12"}, "mtu out of range: 12", {}},
      {{"update", "a.bin", "--mtu"}, "--mtu needs a value", {}},
      {{"update", "a.bin", "--latency", "x"}, "invalid latency: x", {}},
      {{"make-sample", "o.bin", "12k"}, "invalid size: 12k", {}},
      {{"make-sample", "o.bin", "-1"}, "invalid size: -1", {}},
      {{"make-sample", "o.bin", "5", "--seed"}, "--seed needs a number", {}},
  };
  for (auto& c : cases) {
    auto r = parseCli(c.args);
    if (!c.error.empty()) {
      ASSERT_FALSE(r) << c.error;
      EXPECT_EQ(r.error().text, c.error);
      continue;
    }
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->verb, c.want.verb);
    EXPECT_EQ(r->file, c.want.file);
    EXPECT_EQ(r->size, c.want.size);
    EXPECT_EQ(r->seed, c.want.seed);
    EXPECT_EQ(r->realTime, c.want.realTime);
  }
  auto link = parseCli(std::vector<std::string>{"update", "a.bin", "--mtu", "23", "--latency", "15", "--fault",
                                                "notify-stops", "--verbose"});
  ASSERT_TRUE(link) << link.error().text;
  EXPECT_EQ(link->mtu, 23);
  EXPECT_EQ(link->latencyMs, 15u);
  EXPECT_EQ(link->fault, "notify-stops");
  EXPECT_TRUE(link->verbose);
}

TEST(TavoOtaArgs, UsageOnBadArguments) {
  std::ostringstream out, err;
  std::vector<std::string> args{"update"};
  EXPECT_EQ(runCli(args, out, err), 2);
  EXPECT_TRUE(out.str().empty());
  EXPECT_NE(err.str().find("usage: tavo-ota update FIRMWARE.bin"), std::string::npos);
}

TEST(TavoOtaSample, DeterministicBySizeAndSeed) {
  EXPECT_EQ(sampleImage(1000, 1), sampleImage(1000, 1));
  EXPECT_NE(sampleImage(1000, 1), sampleImage(1000, 2));
  auto big = sampleImage(1001, 1);
  auto small = sampleImage(1000, 1);
  EXPECT_TRUE(std::equal(small.begin(), small.end(), big.begin()));
  EXPECT_EQ(sampleImage(0, 1).size(), 0u);
}

}  // namespace
}  // namespace tavo
