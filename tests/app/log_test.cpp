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

TEST_F(eventLog, LinesAreStampedAndEndInCRLF) {
  appendLog("a\nb");
  appendLog("a\r\nb");
  appendLog("lone\rcr");
  const std::string ab = "09:05:07  a\r\nb\r\n";
  EXPECT_EQ(app().fullLog, ab + ab + "09:05:07  lone\rcr\r\n");
  EXPECT_EQ(ui.text(ctl::logView), app().fullLog);
  EXPECT_EQ(app().logShownBytes, int64_t(app().fullLog.size()));

  clk.advance(3h + 58min + 2s);
  appendLog("later");
  EXPECT_TRUE(logged("13:03:09  later\r\n"));
}

TEST_F(eventLog, ViewIsEmptiedPastTheThresholdButTheFullLogIsKept) {
  const std::string big(449990, 'x');  // with stamp and line end: 450002 bytes
  appendLog(big);
  appendLog(big);  // 900004 bytes would pass the threshold
  EXPECT_EQ(app().fullLog.size(), 2u * 450002u);
  EXPECT_EQ(ui.text(ctl::logView), std::string(logViewNotice) + "09:05:07  " + big + "\r\n");
  EXPECT_EQ(app().logShownBytes, 450002);

  // Exactly at the threshold the view keeps its text.
  clearLog();
  appendLog(std::string(900000 - 12, 'y'));
  EXPECT_EQ(app().logShownBytes, 900000);
  EXPECT_EQ(ui.text(ctl::logView), app().fullLog);
}

TEST_F(eventLog, SavedFileHasBOMAndCRLFAndTheSaveLineComesAfter) {
  auto dir = std::filesystem::temp_directory_path() /
             ("tavo_app_shell_log_" + std::to_string(std::chrono::system_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(dir);
  auto path = (dir / "log.txt").string();
  appendLog("first\nsecond");
  const std::string before = app().fullLog;
  ui.dialogAnswers.push_back({path, 0});
  onCommand(ctl::saveLog, note::clicked);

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
  { std::ofstream(dir / "log.txt", std::ios::binary) << "an older log, longer than the new one: " << std::string(5000, 'o'); }
  appendLog("new");
  const std::string want = logFileBytes(app().fullLog);
  ui.dialogAnswers.push_back({path, 0});
  saveLog();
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
    resetApp(ui);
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
      app().hooks.writeFile = [&](const std::string& path, std::string_view bytes) -> Status {
        written.push_back(path);
        std::ofstream f(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), std::streamsize(bytes.size() / 2));
        return failf("write %s: No space left on device", path);
      };
    }
    appendLog(std::string(3000, 'n'));
    ui.dialogAnswers.push_back({target.string(), 0});
    saveLog();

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
  appendLog("x");
  ui.dialogAnswers.push_back({"", 0x3003});
  saveLog();
  ui.dialogAnswers.push_back({"", 0});  // cancelled
  saveLog();
  auto missing = (std::filesystem::temp_directory_path() / "tavo_no_such_dir" / "log.txt").string();
  ui.dialogAnswers.push_back({missing, 0});
  saveLog();
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[0].text, "Диалог Windows: 0x3003");
  EXPECT_EQ(ui.boxes[0].flags, 16u);
  EXPECT_EQ(ui.boxes[1].text.rfind("Не удалось сохранить журнал: ", 0), 0u);
  EXPECT_EQ(ui.boxes[1].flags, 16u);
  EXPECT_FALSE(logged("Журнал сохранен"));
}

TEST_F(eventLog, EmptyLogIsNeitherSavedNorCopied) {
  saveLog();
  copyLog();
  EXPECT_TRUE(ui.dialogs.empty());
  EXPECT_TRUE(ui.clipboard.empty());
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(eventLog, CopyHandsTheWholeLogToTheClipboard) {
  appendLog("Привет");
  app().fullLog += std::string(1, '\0');
  copyLog();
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
    copyLog();
    if (!c.text) {
      EXPECT_TRUE(ui.boxes.empty());
      continue;
    }
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, c.text);
    EXPECT_EQ(ui.boxes[0].flags, 48u);
  }
}

TEST_F(eventLog, ClearWorksOnlyWhileNothingRuns) {
  appendLog("x");
  app().busy = true;
  onCommand(ctl::clearLog, note::clicked);
  EXPECT_FALSE(app().fullLog.empty());
  app().busy = false;
  onCommand(ctl::clearLog, note::clicked);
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
