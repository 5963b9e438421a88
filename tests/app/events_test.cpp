#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <thread>

#include "app/actions.h"
#include "app/controls.h"
#include "fixture.h"
#include "ota/guard.h"

namespace tavo {
namespace {

using events = shell;

int lines(const std::string& s) {
  int n = 0;
  for (size_t i = 0; (i = s.find("\r\n", i)) != std::string::npos; i += 2) ++n;
  return n;
}

TEST_F(events, ThousandLogRecordsTakeFourTicks) {
  for (int i = 0; i < 1000; ++i) session.poster().log("line");
  std::vector<int> ticks;
  for (int i = 0; i < 5; ++i) ticks.push_back(handleEvents(session));
  EXPECT_EQ(ticks, (std::vector<int>{300, 300, 300, 100, 0}));
  EXPECT_EQ(lines(app().fullLog), 1000);
}

TEST_F(events, FullQueueMakesThePosterWaitAndLosesNothing) {
  uiQueue q(4);
  for (int i = 0; i < 4; ++i) q.post(ev::log{std::to_string(i)});
  std::atomic<bool> posted{false};
  std::thread poster([&] {
    q.post(ev::log{"4"});
    posted = true;
  });
  // Until the poster either waits for room or got through without it.
  while (q.waiting() == 0 && !posted) std::this_thread::yield();
  EXPECT_FALSE(posted) << "a post into the full queue returned at once";
  EXPECT_EQ(q.size(), 4u);
  std::vector<std::string> got;
  while (got.size() < 5) {
    if (auto r = q.tryTake()) got.push_back(std::get<ev::log>(r->event).text);
    EXPECT_LE(q.size(), 4u);
  }
  poster.join();
  EXPECT_EQ(q.waiting(), 0u);
  EXPECT_EQ(got, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
  EXPECT_FALSE(q.tryTake());
  EXPECT_EQ(uiEvents().capacity(), 4096u);
}

// A platform thread's post never waits: what finds the queue full is dropped, counted, and said
// once, before the next record that finds room.
TEST_F(events, PlatformPostsNeverWaitAndCountWhatTheyDrop) {
  uiQueue q(4);
  for (int i = 0; i < 6; ++i) q.tryPost(ev::log{std::to_string(i)});  // returns at once each time
  EXPECT_EQ(q.size(), 4u);
  EXPECT_EQ(q.waiting(), 0u);
  const auto text = [](const std::optional<uiRecord>& r) { return r ? std::get<ev::log>(r->event).text : "-"; };
  EXPECT_EQ(text(q.tryTake()), "0");
  q.tryPost(ev::log{"6"});  // room for one only: the note of the drops needs it too
  EXPECT_EQ(q.size(), 3u);
  EXPECT_EQ(text(q.tryTake()), "1");
  q.post(ev::log{"7"});  // a worker's post carries the note as well
  std::vector<std::string> got;
  while (auto r = q.tryTake()) got.push_back(text(r));
  EXPECT_EQ(got, (std::vector<std::string>{
                     "2", "3", "Журнал: очередь событий была заполнена, пропущено сообщений Windows: 3", "7"}));
  q.tryPost(ev::log{"8"});
  EXPECT_EQ(text(q.tryTake()), "8") << "the count is said once";
}

TEST_F(events, ProgressOfHundredWhileBusyShowsTheLinkClosing) {
  app().busy = true;
  session.poster().post(ev::reported{otaProgress{.stage = updateStage::rebootSent, .percent = 100}});
  handleEvents(session);
  EXPECT_EQ(ui.text(ctl::statusLine), "Завершение BLE-соединения");
  EXPECT_EQ(ui.text(ctl::percentLabel), "99%");
  EXPECT_EQ(ui.at(ctl::progressBar).progress, 99);

  uiEvents().post(ev::otaDone{});
  handleEvents(session);
  EXPECT_EQ(ui.text(ctl::statusLine), "Команда REBOOT отправлена");
  EXPECT_EQ(ui.text(ctl::percentLabel), "100%");
  EXPECT_EQ(ui.at(ctl::progressBar).progress, 100);

  session.poster().post(
      ev::reported{otaProgress{.stage = updateStage::rebootSent, .percent = 100}});  // not busy any more
  handleEvents(session);
  EXPECT_EQ(ui.text(ctl::statusLine), "Команда REBOOT отправлена");
}

TEST_F(events, PreflightAlarmCountsOnlyForTheRunningAttempt) {
  auto current = std::make_shared<connectGuard>();
  auto stale = std::make_shared<connectGuard>();
  struct {
    std::shared_ptr<connectGuard> guard;
    bool busy;
    bool fires;
  } cases[] = {{current, true, true}, {stale, true, false}, {current, false, false}, {nullptr, true, false}};
  for (const auto& c : cases) {
    app() = appState{};
    ui.boxes.clear();
    app().currentGuard = current;
    app().busy = c.busy;
    uiEvents().post(ev::otaPreflightTimeout{"Connect AA", c.guard});
    handleEvents(session);
    EXPECT_EQ(app().watchdogFired, c.fires);
    EXPECT_EQ(ui.boxes.size(), c.fires ? 1u : 0u);
    EXPECT_EQ(app().fullLog.empty(), !c.fires);
  }
  // The last firing case's texts.
  app() = appState{};
  ui.boxes.clear();
  app().currentGuard = current;
  app().busy = true;
  uiEvents().post(ev::otaPreflightTimeout{"Connect AA", current});
  handleEvents(session);
  EXPECT_TRUE(app().busy);
  EXPECT_TRUE(logged(
      "09:05:07  ТАЙМ-АУТ подготовки OTA (35 с без продвижения): Connect AA. Стирание Flash заблокировано.\r\n"));
  EXPECT_EQ(ui.text(ctl::statusLine), "Тайм-аут BLE — Flash не изменена");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].flags, 48u);
  EXPECT_EQ(ui.boxes[0].text,
            "Windows BLE не завершил операцию за 35 секунд.\nЭтап: Connect AA\nСтирание Flash заблокировано. Сохраните "
            "журнал. Если системный вызов не завершится, закройте программу и запустите снова.");
}

struct otaFailure {
  bool flashTouched;
  bool touchedBefore;
  bool watchdogFired;
  bool listKept;
  const char* tail;
  bool boxShown;
};
// The case as a test listing names it.
void PrintTo(const otaFailure& p, std::ostream* os) {
  *os << (p.flashTouched ? "touched" : "untouched") << (p.touchedBefore ? ", touched before" : "")
      << (p.watchdogFired ? ", after the alarm" : "");
}

class otaDoneFailure : public shell, public ::testing::WithParamInterface<otaFailure> {};

TEST_P(otaDoneFailure, ClearsTheListOnlyWhileFlashIsUntouched) {
  const auto& p = GetParam();
  page2({scanner()});
  auto& s = app();
  s.busy = true;
  s.flashTouched = p.touchedBefore;
  s.watchdogFired = p.watchdogFired;
  s.currentGuard = std::make_shared<connectGuard>();
  uiEvents().post(ev::otaDone{.err = makeError("нет ответа"), .flashTouched = p.flashTouched});
  handleEvents(session);
  EXPECT_FALSE(s.busy);
  EXPECT_FALSE(s.watchdogFired);
  EXPECT_FALSE(s.currentGuard);
  EXPECT_FALSE(s.otaSucceeded);
  EXPECT_EQ(s.flashTouched, p.flashTouched || p.touchedBefore);
  EXPECT_EQ(s.bleDevices.size(), p.listKept ? 1u : 0u);
  EXPECT_EQ(ui.at(ctl::bleList).items.size(), p.listKept ? 1u : 0u);
  EXPECT_TRUE(logged("  ОШИБКА: нет ответа\r\n"));
  EXPECT_EQ(ui.text(ctl::statusLine), "OTA остановлено: ошибка");
  ASSERT_EQ(ui.boxes.size(), p.boxShown ? 1u : 0u);
  if (p.boxShown) {
    EXPECT_EQ(ui.boxes[0].flags, 16u);
    EXPECT_EQ(ui.boxes[0].text,
              std::string("Обновление не завершено.\nнет ответа\nСохраните диагностический журнал.\n") + p.tail);
  }
}

constexpr const char* untouched =
    "Flash не изменялась. Повторите поиск BLE. При отсутствии сканера нажмите «Повторить SX00».";
constexpr const char* touched =
    "Flash мог быть стерт или записан частично. Не повторяйте вслепую, проверьте режим OTA.";

INSTANTIATE_TEST_SUITE_P(cases, otaDoneFailure,
                         ::testing::Values(otaFailure{false, false, false, false, untouched, true},
                                           otaFailure{true, false, false, true, touched, true},
                                           otaFailure{false, true, false, true, touched, true},
                                           otaFailure{false, false, true, false, untouched, false}));

TEST_F(events, SuccessfulUpdateLeadsBackToTheStart) {
  page2({scanner()});
  app().busy = true;
  uiEvents().post(ev::otaDone{.flashTouched = true});
  handleEvents(session);
  auto& s = app();
  EXPECT_TRUE(s.otaSucceeded);
  EXPECT_TRUE(s.flashTouched);
  EXPECT_TRUE(logged("Передача завершена; REBOOT отправлен."));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].flags, 64u);
  EXPECT_EQ(ui.boxes[0].text.rfind("Передача прошивки завершена, команда REBOOT отправлена.\n\nВАЖНО!\n", 0), 0u);
  EXPECT_EQ(ui.focused, ctl::backToStart);
  EXPECT_TRUE(ui.visible(ctl::backToStart));
  EXPECT_TRUE(ui.enabled(ctl::backToStart));
  EXPECT_FALSE(ui.visible(ctl::otaWarning));
  EXPECT_FALSE(ui.visible(ctl::repeatSX00));
  EXPECT_FALSE(ui.enabled(ctl::bleSearch));
}

// Each pairing record ends its worker's run and reaches its own handler in the pairing flow.
TEST_F(events, PairingRecordsGoToTheirHandlersInThePairingFlow) {
  struct {
    uiEvent record;
    pairMode mode;
    const char* line;  // what its handler logs
  } cases[] = {
      {ev::pairBaselineDone{}, pairMode::baseline,
       "Windows: 0 Bluetooth-устройств в списке (initial=true, complete=true)."},
      {ev::pairListDone{}, pairMode::list, "Windows: 0 Bluetooth-устройств в списке (initial=false, complete=true)."},
      {ev::pairConfirmDone{}, pairMode::pair,
       "Сопряжение: ОШИБКА: Windows не подтвердила сопряжение выбранного сканера."},
      {ev::unpairDone{}, pairMode::unpair,
       "Удаление сопряжения: ОШИБКА: Несовпадение ID или неподтверждённый статус Windows"},
  };
  for (const auto& c : cases) {
    app() = appState{};
    setReady(false);
    app().busy = true;
    prep().mode = c.mode;
    ui.answers = {button::no};  // the pairing's failure asks whether to open the Windows settings
    uiEvents().post(c.record);
    EXPECT_EQ(handleEvents(session), 1);
    EXPECT_FALSE(app().busy) << c.line;
    EXPECT_EQ(prep().mode, pairMode::none) << c.line;
    EXPECT_TRUE(logged(c.line)) << app().fullLog;
  }
}

}  // namespace
}  // namespace tavo
