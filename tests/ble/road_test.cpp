#include <gtest/gtest.h>

#include <algorithm>

#include "base/format.h"
#include "sim/ble/road.h"

namespace tavo::sim {
namespace {

std::vector<uint8_t> image(size_t n) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + i / 251);
  return b;
}

struct run {
  updateOutcome out;
  std::vector<std::string> log;
  std::vector<std::pair<std::string, int>> progress;
  int count(std::string_view prefix) const {
    return int(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
  }
  bool has(std::string_view line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
};

run update(updateOptions o) {
  run r;
  auto got = runSimulatedUpdate(
      o, [&](const std::string& l) { r.log.push_back(l); },
      [&](const std::string& s, int p) { r.progress.emplace_back(s, p); });
  EXPECT_TRUE(got) << got.error().text;
  if (got) r.out = std::move(*got);
  EXPECT_EQ(r.out.leaks, "");
  EXPECT_TRUE(r.out.linkErrors.empty()) << r.out.linkErrors.front();
  return r;
}

TEST(SimulatedUpdate, FullUpdateAtEachMTU) {
  struct Case {
    int mtu;
    int payload;
  } cases[] = {{23, 11}, {247, 235}, {517, 235}};
  const std::vector<uint8_t> img = image(5000);
  for (auto& c : cases) {
    run r = update({img, c.mtu});
    EXPECT_TRUE(r.out.err) << c.mtu << ": " << r.out.err.error().text;
    EXPECT_TRUE(r.out.flashMatches) << c.mtu;
    EXPECT_TRUE(r.out.rebootMatched) << c.mtu;
    EXPECT_TRUE(r.out.moduleErrors.empty()) << c.mtu;
    EXPECT_EQ(r.out.attempts, 1);
    EXPECT_TRUE(r.has(fmt("ATT MTU: %d; GATT write limit: %d; payload: %d", c.mtu, c.mtu - 3, c.payload))) << c.mtu;
    EXPECT_EQ(r.count("ATT MTU: "), 1) << c.mtu;
    EXPECT_EQ(r.progress.back(), (std::pair<std::string, int>{"Команда REBOOT отправлена", 100}));
  }
}

}  // namespace
}  // namespace tavo::sim
namespace tavo::sim {
TEST(SimulatedUpdate, DISABLED_Print) {
  updateOptions o{image(300), 23};
  o.fault = std::getenv("FAULT") ? std::getenv("FAULT") : "";
  o.verbose = std::getenv("VERBOSE") != nullptr;
  run r = update(o);
  for (auto& l : r.log) printf("%s\n", l.c_str());
  printf("err=%s took=%s attempts=%d\n", r.out.err ? "" : r.out.err.error().text.c_str(), durationText(r.out.took).c_str(), r.out.attempts);
}
}  // namespace tavo::sim
