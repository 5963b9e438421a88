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


TEST(SimulatedUpdate, PayloadDropShrinksTheNextFrame) {
  updateOptions o{image(6000), 247};
  o.fault = "mtu-drop";
  run r = update(o);  // a frame longer than the new MTU allows would be a link error
  EXPECT_TRUE(r.out.err) << r.out.err.error().text;
  EXPECT_TRUE(r.out.flashMatches);
  EXPECT_TRUE(r.out.rebootMatched);
  EXPECT_EQ(r.count("ATT MTU: "), 2);
  EXPECT_TRUE(r.has("ATT MTU: 23; GATT write limit: 20; payload: 11"));
}

TEST(SimulatedUpdate, FailureRoads) {
  struct Case {
    const char* fault;
    std::string err;
    int attempts;
    bool touched;
  } cases[] = {
      {"no-advert", "BLE: сканер AA:BB:CC:DD:EE:FF не найден", 0, false},
      {"not-found", "устройство не найдено; повторите поиск", 3, false},
      {"lookup-hangs", "BLE device: тайм-аут Windows BLE (20s)", 3, false},
      {"unreachable", "OTA service: GATT: устройство недоступно (Unreachable)", 3, false},
      {"protocol-error", "GATT: ошибка протокола (ProtocolError)", 3, false},
      {"access-denied", "подписка NOTIFY: GATT: доступ запрещен (AccessDenied)", 3, false},
      {"no-ota-service", "OTA service 02f00000-0000-0000-0000-00000000fe00 не найден (всего GATT services: 3)", 3, false},
      {"duplicate-ota-service", "дублирующий OTA service", 3, false},
      {"wrong-properties", "OTA TX/RX properties: 0x8 / 0x12; требуются WriteWithoutResponse и Notify", 3, false},
      {"write-hangs", "NVDS_TYPE: тайм-аут Windows BLE (5s)", 1, false},
      {"notify-flood", "переполнение очереди BLE уведомлений", 1, false},
      {"notify-stops", "запись 0x000100BB (187/300): WRITE_DATA: тайм-аут NOTIFY (10s)", 1, true},
  };
  for (auto& c : cases) {
    updateOptions o{image(300), 23};
    o.fault = c.fault;
    run r = update(o);
    ASSERT_FALSE(r.out.err) << c.fault;
    EXPECT_EQ(r.out.err.error().text, c.err) << c.fault;
    EXPECT_EQ(r.out.attempts, c.attempts) << c.fault;
    EXPECT_EQ(r.out.touched, c.touched) << c.fault;
    EXPECT_FALSE(r.out.flashMatches) << c.fault;
    EXPECT_EQ(r.count("Connect failed: "), c.attempts == 3 ? 3 : 0) << c.fault;
    if (c.attempts == 3) {
      EXPECT_TRUE(r.has("Connect failed: " + c.err)) << c.fault;
      EXPECT_EQ(r.progress.back().first, "Подключение BLE (3/3)");
    }
  }
}

TEST(SimulatedUpdate, RetryAfterOneFailedAttempt) {
  updateOptions o{image(300), 23};
  o.fault = "unreachable-once";
  run r = update(o);
  EXPECT_TRUE(r.out.err);
  EXPECT_EQ(r.out.attempts, 2);
  EXPECT_EQ(r.count("Connect failed: OTA service: GATT: устройство недоступно (Unreachable)"), 1);
  EXPECT_TRUE(r.has("WinRT: GetCharacteristicsAsync (Uncached) — начало"));
  EXPECT_TRUE(r.out.flashMatches);
}

TEST(SimulatedUpdate, ThreeFailedAttemptsPauseTwice) {
  updateOptions o{image(300), 23};
  o.fault = "not-found";
  run r = update(o);
  // The same search, then three quick failures with a 1 s pause after the first two.
  EXPECT_GE(r.out.took, 5s + 2s);
  EXPECT_LT(r.out.took, 5s + 2s + 1s);
}

TEST(SimulatedUpdate, SecondPassOnlyWhenNeeded) {
  const std::string retry = "BLE: сканер не найден или поиск неполный. Повторный активный поиск (10 с).";
  run found = update({image(300), 23});
  EXPECT_FALSE(found.has(retry));
  EXPECT_EQ(found.count("WinRT: Watcher.Start OK"), 1);

  updateOptions o{image(300), 23};
  o.fault = "no-advert";
  run missing = update(o);
  EXPECT_TRUE(missing.has(retry));
  EXPECT_EQ(missing.count("WinRT: Watcher.Start OK"), 2);
  EXPECT_GE(missing.out.took, 16s);
}

TEST(SimulatedUpdate, PartialScanResultsSurviveAnAbortedScan) {
  updateOptions o{image(300), 23};
  o.fault = "adapter-off";
  run r = update(o);
  EXPECT_TRUE(r.has("BLE: первый проход: Bluetooth LE scan aborted. Проверьте адаптер и включение Bluetooth"));
  EXPECT_TRUE(r.has("BLE: поиск завершен с ошибкой: Bluetooth LE scan aborted. Проверьте адаптер и включение Bluetooth"));
  EXPECT_TRUE(r.out.err);  // the scanner seen before the abort is still the target
  EXPECT_TRUE(r.out.flashMatches);
}

TEST(SimulatedUpdate, RefusesOptionsItCannotRun) {
  auto none = [](const std::string&) {};
  auto quiet = [](const std::string&, int) {};
  EXPECT_FALSE(runSimulatedUpdate({{}, 247}, none, quiet));
  EXPECT_FALSE(runSimulatedUpdate({image(10), 12}, none, quiet));
  updateOptions o{image(10), 247};
  o.fault = "gremlins";
  EXPECT_FALSE(runSimulatedUpdate(o, none, quiet));
}
}  // namespace
}  // namespace tavo::sim
