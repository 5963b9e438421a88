// An update whose link is lost once erasing began, on the program's own road over the simulated
// world: the scanner leaves and comes back (or does not), its module keeps its flash (or
// restarted), and the update goes on where the module's answers stopped, or ends as it would
// have without resuming.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

#include "app/launch.h"
#include "app/session.h"
#include "support/update.h"

namespace tavo::test {
namespace {

struct resumeRow {
  const char* name;
  std::vector<std::string> faults;
  bool resume;
  std::string error;  // "" for success
  int linkLosses;     // links lost once erasing began
  int resumes;        // of them, resumed with the module as the update left it
  Duration atLeast, within;
  std::vector<std::string> logged;                       // lines the event log holds, in order
  std::function<void(sim::worldSetup&)> edit = nullptr;  // the world's own edit, after the faults
  // Where each resumption went on (image bytes), as the worker told it; none given: not checked.
  std::vector<uint64_t> resumedFrom = {};
};
void PrintTo(const resumeRow& r, std::ostream* os) { *os << r.name; }

// The scanner's advertisement without the OTA service (the module out of OTA mode).
void withoutOTAService(sim::worldSetup& w) {
  for (sim::advert& a : w.ble.watcher.adverts)
    if (a.address == sim::scannerAddress) a.uuids.clear(), a.scanResponseUuids.clear();
}
// The link lost with these answers of the module (counted from 0 over the scanner's life), the
// scanner back 3 s after each loss.
std::function<void(sim::worldSetup&)> lostAt(std::vector<int> answers) {
  return [answers](sim::worldSetup& w) {
    for (int n : answers) sim::scanner(w).losses.push_back({.afterAnswers = n});
  };
}

// 5000 bytes at MTU 247: 2 pages, 22 data frames of 235 bytes. A clean run takes about 0.35 s;
// the scanner comes back 3 s after a loss and is seen at the end of the 1 s pass that catches it.
const std::string lostAt2585 = "запись 0x00010A19 (2585/5000): соединение с модулем потеряно";
const resumeRow rows[] = {
    {"LostDuringTheWritesAndBack",
     {"link-lost-returns"},
     true,
     "",
     1,
     1,
     4s,
     8s,
     {"Связь потеряна на 0x00010A19 (2585/5000 байт); повторное подключение (1/3)",
      "Ожидание сканера C8:47:8C:1A:2B:3C в эфире (до 60 с)", "Connect C8:47:8C:1A:2B:3C (address type 1), attempt 1/3",
      "Продолжение с 0x00010000: страница стирается заново", "Все блоки переданы; отправка REBOOT.",
      "Передача завершена; REBOOT отправлен.",
      "Связь с модулем терялась во время обновления: 1 раз(а); продолжено после повторного подключения: 1."}},
    {"LostDuringTheEraseAndBack",
     {"link-lost-in-erase"},
     true,
     "",
     1,
     1,
     4s,
     8s,
     {"Связь потеряна на 0x00010000 (0/5000 байт); повторное подключение (1/3)",
      "Продолжение стирания с 0x00011000 (1/2 страниц)", "Все блоки переданы; отправка REBOOT."}},
    {"NeverBack",
     {"link-lost-gone"},
     true,
     lostAt2585,
     1,
     0,
     60s,
     70s,
     {"Повторное подключение не удалось: сканер C8:47:8C:1A:2B:3C не появился в эфире за 60 с"}},
    {"BackButRestarted",
     {"link-lost-reset"},
     true,
     lostAt2585,
     1,
     0,
     3s,
     8s,
     {"адрес Flash изменился: 0x00020000 вместо 0x00010000 — модуль перезапущен, продолжение невозможно"}},
    {"LostFourTimes",
     {"link-lost-four-times"},
     true,
     "запись 0x00010000 (0/5000): соединение с модулем потеряно",
     4,
     3,
     9s,
     25s,
     {"повторное подключение (3/3)", "Связь потеряна в 4-й раз: повторные подключения исчерпаны", "ОШИБКА: ",
      "Связь с модулем терялась во время обновления: 4 раз(а); продолжено после повторного подключения: 3."}},
    {"NotResumed", {"link-lost-returns"}, false, lostAt2585, 1, 0, {}, 1s, {}},
    // Windows connected the scanner again for the session before the loss's events ran; the
    // session's own event tells the loss, and the update goes on over a link of its own, whose
    // subscription is made anew (the module's went with the old connection).
    {"LostAndConnectedAgainByWindows",
     {"link-lost-windows-reconnects"},
     true,
     "",
     1,
     1,
     2s,
     5s,
     {"Связь потеряна на 0x00010A19 (2585/5000 байт); повторное подключение (1/3)", "Сканер снова в эфире",
      "WinRT: NOTIFY CCCD enabled", "Все блоки переданы; отправка REBOOT."}},
    // Only the lost scanner's own address ends the wait: another scanner in OTA mode nearby is
    // another module, and the update never goes on in it.
    {"NeverBackThoughAnotherScannerAdvertises",
     {"link-lost-gone"},
     true,
     lostAt2585,
     1,
     0,
     60s,
     70s,
     {"Повторное подключение не удалось: сканер C8:47:8C:1A:2B:3C не появился в эфире за 60 с"},
     [](sim::worldSetup& w) { sim::addScanners(w, 2); }},
    // Back at its address, but out of OTA mode: not the module the update left.
    {"BackWithoutTheOTAService",
     {"link-lost-returns"},
     true,
     lostAt2585,
     1,
     0,
     60s,
     70s,
     {"Повторное подключение не удалось: сканер C8:47:8C:1A:2B:3C не появился в эфире за 60 с"},
     withoutOTAService},
    // Lost again while the resumption asks the module (its 17th answer, NVDS_TYPE's; its 18th,
    // GET_STR_BASE's): the flash was erased on the first link, so that loss too is resumed.
    {"LostAgainAtTheResumedNVDS_TYPE",
     {},
     true,
     "",
     2,
     1,
     7s,
     12s,
     {"повторное подключение (1/3)", "повторное подключение (2/3)", "Все блоки переданы; отправка REBOOT."},
     lostAt({15, 16}),
     {0}},
    {"LostAgainAtTheResumedGET_STR_BASE",
     {},
     true,
     "",
     2,
     1,
     7s,
     12s,
     {"повторное подключение (1/3)", "повторное подключение (2/3)", "Все блоки переданы; отправка REBOOT."},
     lostAt({15, 17}),
     {0}},
    // The 23rd answer is the 19th data frame's (4230..4464), in page 1: the writing goes on there.
    {"LostInTheSecondPage",
     {},
     true,
     "",
     1,
     1,
     4s,
     8s,
     {"Связь потеряна на 0x00011086 (4230/5000 байт)", "Продолжение с 0x00011000: страница стирается заново"},
     lostAt({22}),
     {4096}},
};

class resumeTable : public ::testing::TestWithParam<resumeRow> {};

// The reconnection's device lookup never returns from Windows: 35 s after its last line the
// update ends with the loss (the flash touched), and the hung call is left behind.
TEST(resumeTable, ReconnectionThatHangsInWindows) {
  updateRun run({.faults = {"link-lost-returns"},
                 .edit =
                     [](sim::worldSetup& w) {
                       sim::scanner(w).lookupBlocks = {{}, {.hang = sim::neverCompletes}};
                     },
                 .hangsLeftBehind = true});
  const outcome o = run.run();
  EXPECT_EQ(o.error, "запись 0x00010A19 (2585/5000): соединение с модулем потеряно") << o.log;
  EXPECT_TRUE(o.flashTouched);
  EXPECT_NE(o.log.find("Повторное подключение не удалось: Windows не вернул управление за 35 с: Connect "
                       "C8:47:8C:1A:2B:3C (address type 1), attempt 1/3"),
            std::string::npos)
      << o.log;
  EXPECT_GE(o.doneAt, 35s);
  EXPECT_LE(o.doneAt, 45s);
}

// The reconnection's lookup returns from Windows only after it was given up, and fails, as every
// later attempt of it: the reconnection ends with no link to close, on its own, and nothing of it
// is left.
TEST(resumeTable, ReconnectionGivenUpWhoseConnectionThenFails) {
  constexpr HRESULT elementNotFound = HRESULT(0x80070490);
  updateRun run(
      {.faults = {"link-lost-returns"}, .edit = [](sim::worldSetup& w) {
         sim::scanner(w).lookupBlocks = {
             {}, {.hang = 40s, .fails = elementNotFound}, {.fails = elementNotFound}, {.fails = elementNotFound}};
       }});
  const outcome o = run.run();
  EXPECT_EQ(o.error, lostAt2585) << o.log;
  EXPECT_TRUE(o.flashTouched);
  EXPECT_EQ(o.resumes, 0);
  EXPECT_NE(o.log.find("Повторное подключение не удалось: Windows не вернул управление за 35 с"), std::string::npos)
      << o.log;
  EXPECT_GE(o.doneAt, 35s);
  EXPECT_LE(o.doneAt, 45s);
  EXPECT_EQ(o.simErrors, std::vector<std::string>{});
  EXPECT_EQ(o.liveSubscriptions, 0);
  EXPECT_EQ(o.leaks, "");
}

// The old link's teardown hangs in a release call after the link was lost. Windows connects the
// scanner again by itself for a session that still keeps MaintainConnection, and the scanner, held,
// does not advertise: so the teardown turns MaintainConnection off first. The resumption then
// finds the scanner again, or ends with what truly stops it: Windows has not released the old
// link.
struct hungCloseRow {
  const char* fault;
  const char* call;  // the release call that hangs
  bool seenAgain;    // the scanner advertises again (Windows does not hold it)
  Duration within;
};
void PrintTo(const hungCloseRow& r, std::ostream* os) { *os << r.fault; }

const hungCloseRow hungCloses[] = {
    {"unsubscribe-hangs", "GattCharacteristic.remove_ValueChanged", true, 15s},
    {"service-close-hangs", "GattDeviceService.Close", true, 15s},
    {"session-close-hangs", "GattSession.Close", true, 15s},
    {"device-close-hangs", "BluetoothLEDevice.Close", true, 15s},
    // Turning it off is the call that hangs: Windows holds the scanner until the wait ends.
    {"maintain-off-hangs", "GattSession.MaintainConnection=false", false, 70s},
};

struct resumeAfterAHungClose : ::testing::TestWithParam<hungCloseRow> {};

TEST_P(resumeAfterAHungClose, TheScannerIsFoundAgainOrTheTrueCauseEndsIt) {
  const hungCloseRow& r = GetParam();
  updateRun run({.faults = {"link-lost-returns", r.fault}, .hangsLeftBehind = true});
  const outcome o = run.run();
  EXPECT_EQ(o.error, lostAt2585) << o.log;
  EXPECT_TRUE(o.flashTouched);
  EXPECT_EQ(o.linkLosses, 1);
  EXPECT_EQ(o.resumes, 0) << "not resumed";
  EXPECT_LE(o.doneAt, r.within);
  const std::string cause = std::string(
                                "Повторное подключение не удалось: Windows ещё не освободил предыдущее "
                                "соединение: ") +
                            r.call;
  EXPECT_NE(o.log.find(cause + "\r\n"), std::string::npos) << o.log;
  EXPECT_EQ(o.log.find("Сканер снова в эфире") != std::string::npos, r.seenAgain) << o.log;
  EXPECT_EQ(o.log.find("не появился в эфире"), std::string::npos) << "the scanner is not absent: " << o.log;
  EXPECT_EQ(o.simErrors, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(faults, resumeAfterAHungClose, ::testing::ValuesIn(hungCloses),
                         [](const ::testing::TestParamInfo<hungCloseRow>& i) {
                           std::string name = i.param.fault;
                           std::erase(name, '-');
                           return name;
                         });

// The operator stops the update while it waits for the scanner: that, not the loss, ends it.
TEST(resumeTable, InterruptedWhileReconnecting) {
  bool asked = false;
  updateRun run({.faults = {"link-lost-gone"}, .eachTick = [&](scannerSession& s) {
                   if (!asked && s.app.fullLog.find("Ожидание сканера") != std::string::npos)
                     asked = interruptUpdate(s, "оператор прервал обновление") == interruptResult::duringFlash;
                 }});
  const outcome o = run.run();
  EXPECT_TRUE(asked);
  EXPECT_EQ(o.error, "обновление прервано: оператор прервал обновление") << o.log;
  EXPECT_TRUE(o.flashTouched);
  EXPECT_EQ(o.linkLosses, 1);
  EXPECT_EQ(o.resumes, 0) << "it never came back";
  EXPECT_LE(o.doneAt, 10s) << "it does not wait out the 60 s";
  EXPECT_EQ(o.leaks, "");
}

// While it waits for the scanner the progress line says so each second, with the seconds left, on
// the simulated clock; then the reconnection's attempts; then the writing from the page the lost
// frame may have reached. The bar never goes back to the beginning.
TEST(resumeTable, TheWaitSaysWhatHappensEachSecond) {
  struct shown {
    otaProgress p;
    TimePoint at;
  };
  std::vector<shown> progress;
  updateRun run({.faults = {"link-lost-returns"}, .seen = [&](const uiRecord& r) {
                   if (const auto* f = std::get_if<ev::reported>(&r.event))
                     if (const auto* p = std::get_if<otaProgress>(&f->fact)) progress.push_back({*p, r.at});
                 }});
  const outcome o = run.run();
  ASSERT_EQ(o.error, "") << o.log;
  const auto lost = std::ranges::find(progress, updateStage::linkLost, [](const shown& s) { return s.p.stage; });
  ASSERT_NE(lost, progress.end());
  const int before = std::prev(lost)->p.percent;
  std::vector<int> left;
  std::vector<Duration> gaps;
  auto it = lost;
  for (; it != progress.end() && it->p.stage == updateStage::linkLost; ++it) {
    EXPECT_EQ(it->p.address, sim::scannerAddress);
    EXPECT_EQ(it->p.percent, before) << "the bar stays where the writing stopped";
    if (it != lost) gaps.push_back(it->at - std::prev(it)->at);
    left.push_back(it->p.secondsLeft);
  }
  // The loss told at once (60 s), then each pass of the wait: back 3 s after the loss.
  ASSERT_GE(left.size(), 3u);
  EXPECT_EQ(left.front(), 60);
  for (size_t i = 2; i < left.size(); ++i) EXPECT_EQ(left[i], left[i - 1] - 1) << i;
  for (size_t i = 1; i < gaps.size(); ++i) {
    // A pass of 1 s, and the watcher's stop.
    EXPECT_GE(gaps[i], 1s) << i;
    EXPECT_LE(gaps[i], 1100ms) << i;
  }
  ASSERT_NE(it, progress.end());
  EXPECT_EQ(it->p.stage, updateStage::reconnect);
  EXPECT_EQ(it->p.attempt, 1);
  EXPECT_EQ(it->p.percent, before);
  for (; it != progress.end(); ++it) EXPECT_GE(it->p.percent, 20) << "never back at 0";
  const auto write = std::find_if(lost, progress.end(), [](const shown& s) { return s.p.stage == updateStage::write; });
  ASSERT_NE(write, progress.end());
  EXPECT_EQ(write->p.written, 0u) << "again from the first page the lost frame may have reached";
}

TEST_P(resumeTable, Road) {
  const resumeRow& r = GetParam();
  std::vector<uint64_t> from;
  updateRun run({.faults = r.faults, .edit = r.edit, .resume = r.resume, .seen = [&](const uiRecord& rec) {
                   if (const auto* f = std::get_if<ev::reported>(&rec.event))
                     if (const auto* g = std::get_if<fact::resumed>(&f->fact)) from.push_back(g->from);
                 }});
  const outcome o = run.run();
  EXPECT_EQ(o.otaDone, 1);
  EXPECT_EQ(from.size(), size_t(o.resumes)) << "each resumption told once";
  if (!r.resumedFrom.empty()) {
    EXPECT_EQ(from, r.resumedFrom);
  }
  EXPECT_EQ(o.error, r.error) << o.log;
  EXPECT_TRUE(o.flashTouched) << "the flash is touched throughout";
  EXPECT_EQ(o.linkLosses, r.linkLosses);
  EXPECT_EQ(o.resumes, r.resumes);
  EXPECT_GE(o.doneAt, r.atLeast);
  EXPECT_LE(o.doneAt, r.within);
  size_t at = 0;
  for (const std::string& line : r.logged) {
    const size_t found = o.log.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << "\n" << o.log;
    if (found != std::string::npos) at = found;
  }
  if (r.error.empty()) {
    EXPECT_TRUE(o.flashHoldsImage);
    EXPECT_TRUE(o.rebootMatched);
  } else {
    EXPECT_NE(o.log.find("ОШИБКА: " + r.error + "\r\n"), std::string::npos) << o.log;
  }
  // No byte written twice without its erase, every link closed, nothing left.
  EXPECT_EQ(o.moduleErrors, std::vector<std::string>{});
  EXPECT_EQ(o.simErrors, std::vector<std::string>{});
  EXPECT_EQ(o.liveSubscriptions, 0);
  EXPECT_EQ(o.leaks, "");
}

INSTANTIATE_TEST_SUITE_P(faults, resumeTable, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<resumeRow>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tavo::test
