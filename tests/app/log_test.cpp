#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/commands.h"
#include "app/dialog.h"
#include "app/log.h"
#include "base/format.h"
#include "base/text.h"
#include "fixture.h"

namespace tavo {
namespace {

using eventLog = shell;

// An unpair result that does not name the scanner: the pairing flow logs one line and shows a box.
ev::unpairDone unrecognisedUnpair() { return {{std::nullopt, "other", 0}}; }
const std::string unpairLine =
    "09:05:07  Удаление сопряжения: ОШИБКА: Несовпадение ID или неподтверждённый статус Windows\r\n";

TEST_F(eventLog, LinesAreStampedAndEndInCRLF) {
  appendLog(session, "a\nb");
  appendLog(session, "a\r\nb");
  appendLog(session, "lone\rcr");
  const std::string ab = "09:05:07  a\r\nb\r\n";
  EXPECT_EQ(app().fullLog, ab + ab + "09:05:07  lone\rcr\r\n");
  EXPECT_EQ(ui.text(ctl::logView), app().fullLog);
  EXPECT_EQ(app().logShownBytes, int64_t(app().fullLog.size()));

  clk.advance(3h + 58min + 2s);
  appendLog(session, "later");
  EXPECT_TRUE(logged("13:03:09  later\r\n"));
}

TEST_F(eventLog, ViewIsEmptiedPastTheThresholdButTheFullLogIsKept) {
  const std::string big(449990, 'x');  // with stamp and line end: 450002 bytes
  appendLog(session, big);
  appendLog(session, big);  // 900004 bytes would pass the threshold
  EXPECT_EQ(app().fullLog.size(), 2u * 450002u);
  EXPECT_EQ(ui.text(ctl::logView), std::string(logViewNotice) + "09:05:07  " + big + "\r\n");
  EXPECT_EQ(app().logShownBytes, 450002);

  // Exactly at the threshold the view keeps its text.
  clearLog(session);
  appendLog(session, std::string(900000 - 12, 'y'));
  EXPECT_EQ(app().logShownBytes, 900000);
  EXPECT_EQ(ui.text(ctl::logView), app().fullLog);
}

TEST_F(eventLog, ATickOfLogLinesReachesTheViewInOneAppend) {
  const int appends = ui.at(ctl::logView).appends;
  for (int i = 0; i < eventsPerTick; ++i) {
    session.poster().log("WRITE_DATA WRITE -> " + std::to_string(i));
    if (i % 3 == 0)  // changes texts only
      session.poster().post(ev::reported{otaProgress{.stage = updateStage::write, .percent = 20 + i / 10}});
  }
  int handled = 0;
  while (int n = handleEvents(session)) handled += n;
  EXPECT_EQ(handled, eventsPerTick + eventsPerTick / 3);
  EXPECT_EQ(ui.at(ctl::logView).appends - appends, 2);  // two ticks
  EXPECT_EQ(ui.text(ctl::logView), app().fullLog);
  EXPECT_TRUE(logged("09:05:07  WRITE_DATA WRITE -> 0\r\n09:05:07  WRITE_DATA WRITE -> 1\r\n"));
  EXPECT_EQ(app().logShownBytes, int64_t(app().fullLog.size()));
}

// A burst of long lines reaches the view a few kilobytes of whole lines a tick, one append each,
// over the next ticks; a record that may show a box first brings the view up to date.
TEST_F(eventLog, ABurstReachesTheViewInSlicesOfWholeLines) {
  clearLog(session);
  const std::string frame = "WRITE_DATA WRITE -> " + std::string(740, 'F');
  for (int i = 0; i < eventsPerTick; ++i) session.poster().log(frame);
  const size_t line = frame.size() + 12;
  std::vector<size_t> shown;
  int ticks = 0;
  do {
    const int appends = ui.at(ctl::logView).appends;
    handleEvents(session);
    ++ticks;
    EXPECT_EQ(ui.at(ctl::logView).appends - appends, 1);
    shown.push_back(ui.text(ctl::logView).size());
  } while (shown.back() < app().fullLog.size() && ticks < 100);
  EXPECT_EQ(ui.text(ctl::logView), app().fullLog);
  const size_t perTick = logViewBytesPerTick / line * line;
  EXPECT_EQ(shown[0], perTick);
  EXPECT_EQ(ticks, int((eventsPerTick * line + perTick - 1) / perTick));

  clearLog(session);
  std::string atBox;
  ui.onBox = [&](const shownBox&) {
    atBox = ui.text(ctl::logView);
    return button::ok;
  };
  for (int i = 0; i < eventsPerTick - 1; ++i) session.poster().log(frame);
  uiEvents().post(unrecognisedUnpair());
  handleEvents(session);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(atBox, app().fullLog);
}

// Lines drained in ticks leave the view, the full log and the count of shown bytes as the same lines
// appended one by one leave them, however often the view passes its threshold on the way, with one
// emptying and one append a tick at most.
TEST_F(eventLog, TicksCrossingTheThresholdEndAsLineByLine) {
  const std::vector<std::vector<size_t>> cases = {
      {1000, 1000, 1000},
      {449990, 449990},          // the second line passes it
      {449990, 449990, 449990},  // passed twice in one tick
      {900000 - 12, 1},
      {1000000, 10},                   // a line longer than the view's share
      std::vector<size_t>(1200, 990),  // passed while the view takes its slices
  };
  for (const auto& sizes : cases) {
    SCOPED_TRACE(::testing::PrintToString(sizes.size()) + " lines, the first of " + std::to_string(sizes[0]));
    clearLog(session);
    for (size_t i = 0; i < sizes.size(); ++i) appendLog(session, std::string(sizes[i], char('a' + i % 26)));
    const std::string view = ui.text(ctl::logView), full = app().fullLog;
    const int64_t shown = app().logShownBytes;

    clearLog(session);
    for (size_t i = 0; i < sizes.size(); ++i) session.poster().log(std::string(sizes[i], char('a' + i % 26)));
    for (int tick = 0; tick < 200 && (uiEvents().size() > 0 || !app().logPending.empty()); ++tick) {
      const int writes = ui.at(ctl::logView).writes, appends = ui.at(ctl::logView).appends;
      handleEvents(session);
      EXPECT_LE(ui.at(ctl::logView).writes - writes, 1);
      EXPECT_EQ(ui.at(ctl::logView).appends - appends, 1);
    }
    EXPECT_EQ(ui.text(ctl::logView), view);
    EXPECT_EQ(app().fullLog, full);
    EXPECT_EQ(app().logShownBytes, shown);
  }
}

// A record of another kind may show a box, whose message loop runs the window's timer: a tick
// inside the tick. The box comes after every earlier line is shown, and the inner tick's lines
// reach the view in their order.
TEST_F(eventLog, ABoxInTheMiddleOfATickComesAfterTheLinesBeforeIt) {
  std::string atBox, afterInnerTick;
  ui.onBox = [&](const shownBox&) {
    atBox = ui.text(ctl::logView);
    session.poster().log("inner");
    handleEvents(session);
    afterInnerTick = ui.text(ctl::logView);
    return button::ok;
  };
  clearLog(session);
  const int appends = ui.at(ctl::logView).appends;
  session.poster().log("before");
  uiEvents().post(unrecognisedUnpair());
  session.poster().log("after");
  handleEvents(session);
  EXPECT_EQ(atBox, "09:05:07  before\r\n" + unpairLine);
  EXPECT_EQ(afterInnerTick, "09:05:07  before\r\n" + unpairLine + "09:05:07  after\r\n09:05:07  inner\r\n");
  EXPECT_EQ(ui.text(ctl::logView), app().fullLog);
  // Before the box; the pairing flow's own line, which it logs right before the box; the inner tick's.
  EXPECT_EQ(ui.at(ctl::logView).appends - appends, 3);
}

TEST_F(eventLog, SavedFileHasBOMAndCRLFAndTheSaveLineComesAfter) {
  auto dir = std::filesystem::temp_directory_path() /
             ("tavo_app_shell_log_" + std::to_string(std::chrono::system_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(dir);
  auto path = (dir / "log.txt").string();
  appendLog(session, "first\nsecond");
  const std::string before = app().fullLog;
  ui.dialogAnswers.push_back({path, 0});
  onCommand(session, ctl::saveLog, note::clicked);

  ASSERT_EQ(ui.dialogs.size(), 1u);
  const auto& d = ui.dialogs[0];
  EXPECT_TRUE(d.save);
  EXPECT_EQ(d.title, "Сохранить диагностический журнал");
  EXPECT_EQ(d.initialName, "SORNVAL_OTA_20251225_090507.txt");
  EXPECT_EQ(d.defExt, "txt");
  EXPECT_EQ(d.flags, 0x0008080Eu);
  EXPECT_EQ(d.filter, dialogRequest(true).filter);

  std::string bytes;
  {
    std::ifstream f(dir / "log.txt", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  EXPECT_EQ(bytes, "\xEF\xBB\xBF" + before);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_TRUE(logged("09:05:07  Журнал сохранен: " + path + "\r\n"));
  std::filesystem::remove_all(dir);
}

// A folder of this test's own: ctest runs tests in parallel processes.
std::filesystem::path freshDir() {
  auto* t = ::testing::UnitTest::GetInstance()->current_test_info();
  auto dir = std::filesystem::temp_directory_path() /
             (std::string("tavo_log_") + t->name() + "_" +
              std::to_string(std::chrono::system_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(dir);
  return dir;
}

std::string contentOf(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::vector<std::string> namesIn(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(eventLog, SaveReplacesAnExistingFile) {
  auto dir = freshDir();
  const auto path = (dir / "log.txt").string();
  {
    std::ofstream(dir / "log.txt", std::ios::binary)
        << "an older log, longer than the new one: " << std::string(5000, 'o');
  }
  appendLog(session, "new");
  const std::string want = logFileBytes(app().fullLog);
  ui.dialogAnswers.push_back({path, 0});
  saveLog(session);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(contentOf(dir / "log.txt"), want);
  EXPECT_EQ(namesIn(dir), std::vector<std::string>{"log.txt"});
  std::filesystem::remove_all(dir);
}

// A save that fails on its way keeps the file that was there: the new content goes to a file
// beside it, which is removed again, and the operator is told.
TEST_F(eventLog, FailedSaveKeepsTheOldFile) {
  struct {
    const char* what;
    bool targetIsFolder;  // the final move cannot replace it
    bool writerFails;
  } cases[] = {{"disk full half-way", false, true}, {"target cannot be replaced", true, false}};
  for (const auto& c : cases) {
    app() = appState{};
    ops->onWriteFile = nullptr;
    ui.boxes.clear();
    auto dir = freshDir();
    const auto target = dir / "log.txt";
    const std::string old = "the log saved before\r\n";
    if (c.targetIsFolder) {
      std::filesystem::create_directory(target);
    } else {
      std::ofstream(target, std::ios::binary) << old;
    }
    std::vector<std::string> written;
    if (c.writerFails) {
      ops->onWriteFile = [&](const std::string& path, std::string_view bytes) -> Status {
        written.push_back(path);
        std::ofstream f(std::filesystem::path(std::u8string(path.begin(), path.end())),
                        std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), std::streamsize(bytes.size() / 2));
        return failf("write %s: No space left on device", path);
      };
    }
    appendLog(session, std::string(3000, 'n'));
    ui.dialogAnswers.push_back({target.string(), 0});
    saveLog(session);

    ASSERT_EQ(ui.boxes.size(), 1u) << c.what;
    EXPECT_EQ(ui.boxes[0].flags, 16u) << c.what;
    EXPECT_EQ(ui.boxes[0].text.rfind("Не удалось сохранить журнал: ", 0), 0u) << c.what << ": " << ui.boxes[0].text;
    if (c.targetIsFolder) {
      EXPECT_TRUE(std::filesystem::is_directory(target)) << c.what;
      EXPECT_EQ(ui.boxes[0].text.rfind("Не удалось сохранить журнал: rename " + target.string() + ": ", 0), 0u)
          << ui.boxes[0].text;
    } else {
      EXPECT_EQ(contentOf(target), old) << c.what;
      ASSERT_EQ(written.size(), 1u);
      EXPECT_NE(written[0], target.string()) << "the old file itself was overwritten";
      EXPECT_EQ(std::filesystem::path(written[0]).parent_path(), dir) << "written beside the target";
      EXPECT_EQ(ui.boxes[0].text, "Не удалось сохранить журнал: write " + written[0] + ": No space left on device");
    }
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"log.txt"}) << c.what << ": nothing left beside it";
    EXPECT_FALSE(logged("Журнал сохранен")) << c.what;
    std::filesystem::remove_all(dir);
  }
}

TEST_F(eventLog, SaveFailuresAreBoxed) {
  appendLog(session, "x");
  ui.dialogAnswers.push_back({"", 0x3003});
  saveLog(session);
  ui.dialogAnswers.push_back({"", 0});  // cancelled
  saveLog(session);
  auto missing = (std::filesystem::temp_directory_path() / "tavo_no_such_dir" / "log.txt").string();
  ui.dialogAnswers.push_back({missing, 0});
  saveLog(session);
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[0].text, "Диалог Windows: 0x3003");
  EXPECT_EQ(ui.boxes[0].flags, 16u);
  EXPECT_EQ(ui.boxes[1].text.rfind("Не удалось сохранить журнал: ", 0), 0u);
  EXPECT_EQ(ui.boxes[1].flags, 16u);
  EXPECT_FALSE(logged("Журнал сохранен"));
}

TEST_F(eventLog, EmptyLogIsNeitherSavedNorCopied) {
  saveLog(session);
  copyLog(session);
  EXPECT_TRUE(ui.dialogs.empty());
  EXPECT_TRUE(ui.clipboard.empty());
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(eventLog, CopyHandsTheWholeLogToTheClipboard) {
  appendLog(session, "Привет");
  app().fullLog += std::string(1, '\0');
  copyLog(session);
  EXPECT_EQ(ui.clipboard, toUtf16("09:05:07  Привет\r\n"));
  EXPECT_TRUE(ui.boxes.empty());

  struct {
    clipboardResult r;
    const char* text;
  } failures[] = {{clipboardResult::notOpened, "Буфер обмена недоступен."},
                  {clipboardResult::notTaken, "Не удалось скопировать журнал."},
                  {clipboardResult::noMemory, nullptr}};
  for (const auto& c : failures) {
    ui.boxes.clear();
    ui.clipboardAnswer = c.r;
    copyLog(session);
    if (!c.text) {
      EXPECT_TRUE(ui.boxes.empty());
      continue;
    }
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, c.text);
    EXPECT_EQ(ui.boxes[0].flags, 48u);
  }
}

// The clipboard gets the log in UTF-16 without its NULs, as the log view shows it: each invalid
// byte is one U+FFFD, also when a NUL stands inside a sequence.
TEST_F(eventLog, CopyConvertsTheLogAsTheViewShowsIt) {
  using namespace std::string_literals;
  const struct {
    std::string log;
    std::u16string clipboard;
  } cases[] = {
      {"plain\r\n", u"plain\r\n"},
      {"Сканер\0 TAVO"s, u"Сканер TAVO"},
      {"\0\0"s, u""},
      {"\xF0\x9F\x98\x80!", u"\xD83D\xDE00!"},                      // a surrogate pair
      {"a\xE2\x82", u"a\xFFFD\xFFFD"},                              // cut short
      {"\xE2\0\x82\xAC"s, u"\xFFFD\xFFFD\xFFFD"},                   // not joined into a euro sign across the NUL
      {"\xC0\xAF\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD\xFFFD"},  // overlong, surrogate
  };
  for (const auto& c : cases) {
    app().fullLog = c.log;
    ui.clipboard = u"stale";
    copyLog(session);
    EXPECT_EQ(ui.clipboard, c.clipboard) << ::testing::PrintToString(c.log);
    EXPECT_EQ(clipboardUnits(c.log), c.clipboard.size());
  }
}

TEST_F(eventLog, ClearWorksOnlyWhileNothingRuns) {
  appendLog(session, "x");
  app().busy = true;
  onCommand(session, ctl::clearLog, note::clicked);
  EXPECT_FALSE(app().fullLog.empty());
  app().busy = false;
  onCommand(session, ctl::clearLog, note::clicked);
  EXPECT_TRUE(app().fullLog.empty());
  EXPECT_EQ(app().logShownBytes, 0);
  EXPECT_EQ(ui.text(ctl::logView), "");
}

TEST(logName, DefaultNameCarriesDateAndTime) {
  ManualClock c;
  ScopedClock s(c);
  pinWallClock(c.now(), civilTime{2025, 12, 25, 14, 3, 9});
  EXPECT_EQ(defaultLogName(), "SORNVAL_OTA_20251225_140309.txt");
  c.advance(10h);  // past midnight
  EXPECT_EQ(defaultLogName(), "SORNVAL_OTA_20251226_000309.txt");
  unpinWallClock();
}

}  // namespace
}  // namespace tavo
