#include "sim/world/choice.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tavo::sim {
namespace {

struct choiceRow {
  const char* name;
  const char* text;
  std::vector<std::string> faults;
  double speed;
  std::string report;
  std::string error;  // "" when the text is good
  int scanners = 1;
};
// The case as a test listing names it.
void PrintTo(const choiceRow& p, std::ostream* os) { *os << p.name; }

const choiceRow rows[] = {
    {"Empty", "", {}, 1, "", ""},
    {"Default", "scenario=default\nspeed=1\n", {}, 1, "", ""},
    {"FaultsInOrder", "scenario=stall,base-late\n", {"stall", "base-late"}, 1, "", ""},
    {"LaterLineWins", "scenario=stall\nscenario=default\n", {}, 1, "", ""},
    {"CommentsAndWindowsLineEnds",
     "# a comment\r\n\r\nspeed=2.5\r\nreport=Z:\\e2e\\w.txt\r\n",
     {},
     2.5,
     "Z:\\e2e\\w.txt",
     ""},
    {"UnknownFault", "speed=2\nscenario=stall,nope\n", {}, 1, "", "line 2: unknown scenario: nope"},
    {"EmptyFaultName", "scenario=stall,\n", {}, 1, "", "line 1: unknown scenario: "},
    {"SpeedZero", "speed=0\n", {}, 1, "", "line 1: speed: expected a number above 0 and at most 100: 0"},
    {"SpeedTooHigh", "speed=101\n", {}, 1, "", "line 1: speed: expected a number above 0 and at most 100: 101"},
    {"SpeedWithUnit", "speed=2x\n", {}, 1, "", "line 1: speed: expected a number above 0 and at most 100: 2x"},
    {"UnknownKey", "colour=red\n", {}, 1, "", "line 1: unknown key: colour"},
    {"NoEquals", "\nstall\n", {}, 1, "", "line 2: expected key=value: stall"},
    {"Scanners", "scanners=16\n", {}, 1, "", "", 16},
    {"NoScanners", "scanners=0\n", {}, 1, "", "line 1: scanners: expected 1 to 16: 0"},
    {"TooManyScanners", "scanners=17\n", {}, 1, "", "line 1: scanners: expected 1 to 16: 17"},
};

class worldChoiceText : public ::testing::TestWithParam<choiceRow> {};

TEST_P(worldChoiceText, Reads) {
  const choiceRow& r = GetParam();
  Result<worldChoice> c = readWorldChoice(r.text);
  if (!r.error.empty()) {
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().text, r.error);
    return;
  }
  ASSERT_TRUE(c) << c.error().text;
  EXPECT_EQ(c->faults, r.faults);
  EXPECT_EQ(c->speed, r.speed);
  EXPECT_EQ(c->report, r.report);
  EXPECT_EQ(c->scanners, r.scanners);
}

INSTANTIATE_TEST_SUITE_P(choice, worldChoiceText, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<choiceRow>& i) { return std::string(i.param.name); });

// The faults edit the standard world in order; the world's own pace (the hang fault's 5 times
// real time, meant for a program on the same clock) is not the host's speed.
TEST(worldChoice, FaultsEditTheStandardWorld) {
  Result<worldChoice> c = readWorldChoice("scenario=hang,device-absent\n");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->speed, 1);
  const worldSetup w = chosenWorld(*c);
  EXPECT_EQ(w.speed, 5);
  EXPECT_FALSE(w.ble.devices.front().present);
  EXPECT_EQ(w.ble.devices.front().lookupBlocks.size(), 1u);
  EXPECT_TRUE(chosenWorld(worldChoice{}).ble.devices.front().present);
}

// Every scanner of a bench carries the scenario's faults, each at an address of its own.
TEST(worldChoice, ScannersCarryTheFaults) {
  Result<worldChoice> c = readWorldChoice("scenario=device-absent\nscanners=3\n");
  ASSERT_TRUE(c);
  const worldSetup w = chosenWorld(*c);
  ASSERT_EQ(w.ble.devices.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(w.ble.devices[size_t(k)].address, scannerAddressOf(k));
    EXPECT_FALSE(w.ble.devices[size_t(k)].present);
  }
}

}  // namespace
}  // namespace tavo::sim
