#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/actions.h"
#include "app/browse.h"
#include "app/commands.h"
#include "fixture.h"

namespace tavo {
namespace {

struct choose : shell {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("tavo_app_shell_browse_" + std::to_string(std::chrono::system_clock::now().time_since_epoch().count()));
  choose() {
    app().confirmedScanner = confirmedLE();
    page2({scanner()});
    std::filesystem::create_directories(dir);
  }
  ~choose() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string file(const std::string& name, size_t size) {
    std::ofstream f(dir / name, std::ios::binary);
    f << std::string(size, 'x');
    return (dir / name).string();
  }
};

TEST_F(choose, AcceptedFileEnablesTheUpdate) {
  auto path = file("fw.bin", 1536);
  ui.dialogAnswers.push_back({path, 0});
  onCommand(session, ctl::browse, note::clicked);
  ASSERT_EQ(ui.dialogs.size(), 1u);
  EXPECT_FALSE(ui.dialogs[0].save);
  EXPECT_EQ(ui.dialogs[0].title, "Выберите BIN-прошивку");
  EXPECT_EQ(ui.dialogs[0].flags, 0x0008180Cu);
  EXPECT_EQ(ui.dialogs[0].initialName, "");
  EXPECT_EQ(app().firmwarePath, path);
  EXPECT_EQ(app().firmwareSize, 1536);
  EXPECT_EQ(ui.text(ctl::firmwarePath), path);
  EXPECT_EQ(ui.text(ctl::firmwareInfo), "fw.bin  |  1536 байт (1.50 КиБ)");
  EXPECT_TRUE(logged("  BIN: " + path + " (1536 bytes)\r\n"));
  EXPECT_TRUE(ui.enabled(ctl::startOTA));
}

TEST_F(choose, RefusalsAndCancelKeepTheEarlierChoice) {
  auto good = file("FIRMWARE.BIN", 10);
  ui.dialogAnswers.push_back({good, 0});
  browse(session);
  ui.dialogAnswers.push_back({file("fw.bin.txt", 10), 0});
  browse(session);
  ui.dialogAnswers.push_back({file("empty.bin", 0), 0});
  browse(session);
  ui.dialogAnswers.push_back({"", 0});  // cancelled
  browse(session);
  ui.dialogAnswers.push_back({"", 0xFFFF});
  browse(session);
  EXPECT_EQ(app().firmwarePath, good);
  EXPECT_EQ(app().firmwareSize, 10);
  ASSERT_EQ(ui.boxes.size(), 3u);
  for (int i : {0, 1}) {
    EXPECT_EQ(ui.boxes[i].text, "Выберите непустой .bin-файл размером до 64 МиБ.");
    EXPECT_EQ(ui.boxes[i].flags, 48u);
  }
  EXPECT_EQ(ui.boxes[2].text, "Диалог Windows: 0xFFFF");
  EXPECT_EQ(ui.boxes[2].flags, 16u);
}

TEST_F(choose, NotAllowedWithoutAListedTarget) {
  ui.type(ctl::bleList, "");
  app().bleListPicked = false;
  browse(session);
  EXPECT_TRUE(ui.dialogs.empty());
}

TEST(firmwareInfo, BaseNameAfterEitherSlash) {
  EXPECT_EQ(baseName("C:\\a.b\\fw.bin"), "fw.bin");
  EXPECT_EQ(baseName("/tmp/x/fw.bin"), "fw.bin");
  EXPECT_EQ(baseName("fw.bin"), "fw.bin");
  EXPECT_EQ(firmwareInfoLine("fw.bin", 67108864), "fw.bin  |  67108864 байт (65536.00 КиБ)");
}

}  // namespace
}  // namespace tavo
