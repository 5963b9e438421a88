#include <gtest/gtest.h>

#include "ble/search.h"

namespace tavo {
namespace {

constexpr uint64_t kExpected = 0xAABBCCDDEEFF;

// Answers scan passes from a script and records their durations.
struct Passes {
  std::vector<scanResult> answers;
  std::vector<Duration> asked;
  scanResult operator()(Duration d) {
    asked.push_back(d);
    return answers.at(asked.size() - 1);
  }
};

struct SearchRun {
  scanResult result;
  std::vector<Duration> asked;
  std::vector<std::string> log;
  std::vector<Duration> slept;
};

SearchRun search(std::vector<scanResult> answers, uint64_t expected) {
  Passes p{std::move(answers)};
  SearchRun r;
  r.result = searchBLE(
      std::ref(p), expected, [&](const std::string& l) { r.log.push_back(l); },
      [&](Duration d) { r.slept.push_back(d); });
  r.asked = p.asked;
  return r;
}

const std::string kRetryLine = "BLE: сканер не найден или поиск неполный. Повторный активный поиск (10 с).";

TEST(SearchBLE, SecondPassOnlyWhenTheRuleSaysSo) {
  struct Case {
    const char* name;
    scanResult first;
    uint64_t expected;
    bool second;
  } cases[] = {
      {"found expected", {{{kExpected, "S", -50}}}, kExpected, false},
      {"devices, none expected", {{{1, "x", -50}}}, 0, false},
      {"empty", {}, 0, true},
      {"empty with expected", {}, kExpected, true},
      {"expected missing", {{{1, "x", -50}}}, kExpected, true},
      {"expected only remembered", {{{kExpected, "S", 0, false, 2, true}}}, kExpected, true},
      {"error with devices", {{{kExpected, "S", -50}}, makeError("Watcher.Status: x")}, kExpected, true},
  };
  for (auto& c : cases) {
    EXPECT_EQ(needSecondPass(c.first, c.expected), c.second) << c.name;
    SearchRun r = search({c.first, scanResult{}}, c.expected);
    EXPECT_EQ(r.asked.size(), c.second ? 2u : 1u) << c.name;
    EXPECT_EQ(r.asked[0], 5s);
    if (c.second) {
      EXPECT_EQ(r.asked[1], 10s);
      EXPECT_EQ(r.slept, std::vector<Duration>{1s}) << c.name;
      EXPECT_EQ(r.log.back(), kRetryLine);
    } else {
      EXPECT_TRUE(r.log.empty() && r.slept.empty()) << c.name;
    }
  }
}

TEST(SearchBLE, SecondPassMergesWithFirst) {
  SearchRun r =
      search({{{{1, "x", -70, false, 0}}}, {{{kExpected, "", -40, true, 1}, {1, "", -60, false, 2}}}}, kExpected);
  ASSERT_EQ(r.result.devices.size(), 2u);
  EXPECT_EQ(r.result.devices[0], (device{kExpected, "", -40, true, 1}));
  EXPECT_EQ(r.result.devices[1], (device{1, "x", -60, false, 0}));
  EXPECT_FALSE(r.result.err);
}

TEST(SearchBLE, FirstErrorLoggedAndForgotten) {
  SearchRun r =
      search({{{{1, "x", -70}}, makeError("Bluetooth LE scan aborted. Проверьте адаптер и включение Bluetooth")},
              {{{2, "y", -50}}}},
             0);
  EXPECT_FALSE(r.result.err);
  EXPECT_EQ(r.result.devices.size(), 2u);
  EXPECT_EQ(r.log,
            (std::vector<std::string>{
                "BLE: первый проход: Bluetooth LE scan aborted. Проверьте адаптер и включение Bluetooth", kRetryLine}));
}

TEST(SearchBLE, SecondErrorReportedWithAllDevices) {
  SearchRun r = search({{}, {{{2, "y", -50}}, makeError("Watcher.Status: boom")}}, 0);
  ASSERT_TRUE(r.result.err);
  EXPECT_EQ(r.result.err->text, "Watcher.Status: boom");
  EXPECT_EQ(r.result.devices.size(), 1u);
}

}  // namespace
}  // namespace tavo
