// Windows ending the session or going to sleep while an update runs: the log says so, shutdown is
// held back with a reason only while the flash is being changed, and the end of the session
// interrupts the update as the command line's Ctrl+C does.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>

#include "app/commands.h"
#include "app/launch.h"
#include "app/session.h"
#include "app/system_events.h"
#include "base/workers.h"
#include "fixture.h"
#include "headless/driver.h"
#include "headless/ui.h"
#include "ota/frames.h"
#include "sim/module/transport.h"
#include "sim/rt/clock.h"
#include "support/scripted_ops.h"

namespace tavo {
namespace {

const pairedDevice stepOne{
    .ID = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-aa:bb:cc:dd:ee:ff", .Name = "TAVO", .Transport = "BLE"};
const device target{.Address = 0xAABBCCDDEEFF, .Name = "TAVO", .RSSI = -60, .OTA = true, .AddressType = 0};

// The module's transport, with the first request of one label held a minute before it goes out:
// time for Windows to end the session meanwhile.
class heldTransport final : public otaTransport {
 public:
  heldTransport(scannerModule& m, std::string label) : inner_(m), label_(std::move(label)) {}
  Result<int> Payload() override { return inner_.Payload(); }
  Result<std::vector<uint8_t>> Request(std::span<const uint8_t> f, std::string_view label, Duration limit) override {
    hold(label);
    return inner_.Request(f, label, limit);
  }
  Status Write(std::span<const uint8_t> f, std::string_view label, Duration limit) override {
    hold(label);
    return inner_.Write(f, label, limit);
  }
  bool holding() const { return holding_; }

 private:
  void hold(std::string_view label) {
    if (label != label_ || held_) return;
    held_ = holding_ = true;
    clock().sleepFor(1min);
    holding_ = false;
  }
  moduleTransport inner_;
  std::string label_;
  bool held_ = false;
  std::atomic<bool> holding_ = false;
};

struct endingRow {
  const char* name;
  const char* heldAt;  // the request the worker is held at when the session ends
  uint8_t heldOp;      // its opcode
  uint32_t flags;      // WM_ENDSESSION's lParam
  bool flashing;       // shutdown is held back with a reason then
  std::string log;     // the line the program logs
  std::string error;   // the update's outcome
  bool touched;
};
// The case as a test listing names it.
void PrintTo(const endingRow& r, std::ostream* os) { *os << r.name; }

const endingRow rows[] = {
    {"BeforeErasing", "GET_STR_BASE", opGetStrBase, 0, false,
     "Windows завершает работу: обновление прервано до стирания Flash (Flash не изменялась).",
     "обновление прервано: Windows завершает работу", false},
    {"WhileErasingAnInstallerClosesTheProgram", "PAGE_ERASE", opPageErase, 0x00000001, true,
     "Windows закрывает программу: обновление останавливается на границе кадра. Flash записана не полностью: "
     "модуль нужно обновить снова.",
     "обновление прервано: Windows закрывает программу", true},
    {"WhileWritingTheUserSignsOut", "WRITE_DATA", opWriteData, 0x80000000, true,
     "Windows завершает сеанс пользователя: обновление останавливается на границе кадра. Flash записана не "
     "полностью: модуль нужно обновить снова.",
     "обновление прервано: Windows завершает сеанс пользователя", true},
};

struct sessionEnd : ::testing::TestWithParam<endingRow> {
  simClock clk;
  ScopedClock scoped{clk};
  headlessUi ui;
  std::shared_ptr<test::scriptedOps> ops = std::make_shared<test::scriptedOps>();
  scannerSession session{frontEnd{.ui = &ui}, test::partsOf(ops)};
  scannerModule module;
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("tavo_session_end_" + std::to_string(std::chrono::system_clock::now().time_since_epoch().count()));
  heldTransport* held = nullptr;
  std::optional<ev::otaDone> done;

  sessionEnd() {
    std::filesystem::create_directories(dir);
    std::vector<uint8_t> image(9000);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + 3);
    std::ofstream(dir / "fw.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    appState& a = session.app;
    session.prep.preparation = completePreparation();
    a.currentPage = 2;
    a.confirmedScanner = stepOne;
    a.firmwarePath = (dir / "fw.bin").string();
    a.firmwareSize = int64_t(image.size());
    ui.comboAdd(ctl::bleList, target.Label());
    a.bleDevices.push_back(target);
    ui.pick(ctl::bleList, 0);
    a.bleListPicked = true;
  }
  ~sessionEnd() override {
    pumpUntil([this] { return session.workers->running() == 0; });
    session.workers->joinEnded();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void start(const std::string& heldAt) {
    ops->onOpen = [this, heldAt](const device&, linkOptions, const LogSink&,
                                 const LogSink&) -> Result<std::unique_ptr<otaLink>> {
      auto t = std::make_unique<heldTransport>(module, heldAt);
      held = t.get();
      return std::make_unique<test::scriptedLink>(std::move(t), nullptr);
    };
    ui.answers = {button::yes};
    startOTA(session);
    ASSERT_TRUE(session.app.busy);
  }
  void pumpUntil(const std::function<bool()>& cond) {
    ASSERT_TRUE(tickUntil(session, cond, 10min, [this](const uiRecord& r) {
      if (const auto* d = std::get_if<ev::otaDone>(&r.event)) done = *d;
    }));
  }
  bool logged(const std::string& line) { return session.app.fullLog.find("  " + line + "\r\n") != std::string::npos; }
};

TEST_P(sessionEnd, InterruptsTheUpdateAsCtrlCDoes) {
  const endingRow& row = GetParam();
  start(row.heldAt);
  pumpUntil([this] { return held && held->holding(); });
  EXPECT_EQ(flashing(session), row.flashing);
  // Windows asks first: refused only while the flash changes; before, stopping costs nothing.
  const std::string free = endSessionReason(row.flags) +
                           ": Flash модуля не изменялась, остановка сейчас ничего не стоит — завершение разрешено.";
  EXPECT_EQ(endSessionAllowed(session, row.flags), !row.flashing);
  EXPECT_EQ(logged(free), !row.flashing) << session.app.fullLog;

  sessionEnding(session, row.flags);
  EXPECT_TRUE(logged(row.log)) << session.app.fullLog;
  pumpUntil([this] { return done.has_value(); });
  ASSERT_TRUE(done->err);
  EXPECT_EQ(done->err->text, row.error);
  EXPECT_EQ(done->flashTouched, row.touched);
  // The held request went out, and nothing after it: the worker stopped at the frame boundary.
  const std::vector<std::vector<uint8_t>> frames = module.frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back()[0], row.heldOp);
  int erases = 0, writes = 0;
  for (const auto& f : frames) {
    erases += f[0] == opPageErase;
    writes += f[0] == opWriteData;
  }
  EXPECT_EQ(erases, row.heldOp == opGetStrBase ? 0 : 3 - 2 * (row.heldOp == opPageErase));
  EXPECT_EQ(writes, row.heldOp == opWriteData ? 1 : 0);
  pumpUntil([this] { return !session.app.busy; });
  EXPECT_FALSE(flashing(session));
}

INSTANTIATE_TEST_SUITE_P(windows, sessionEnd, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<endingRow>& i) { return std::string(i.param.name); });

TEST_F(sessionEnd, WithoutAnUpdateOnlyTheLog) {
  sessionEnding(session, 0);
  EXPECT_TRUE(logged("Windows завершает работу.")) << session.app.fullLog;
  EXPECT_FALSE(session.app.busy);
  EXPECT_FALSE(flashing(session));
}

TEST_F(sessionEnd, SleepIsLoggedAndNamesTheFlashWhenItIsBeingWritten) {
  systemSuspending(session);
  systemResumed(session);
  EXPECT_TRUE(logged("Windows переходит в спящий режим.")) << session.app.fullLog;
  EXPECT_TRUE(logged("Windows вышла из спящего режима.")) << session.app.fullLog;
  start("WRITE_DATA");
  pumpUntil([this] { return held && held->holding(); });
  systemSuspending(session);
  EXPECT_TRUE(logged("Windows переходит в спящий режим во время записи Flash: связь с модулем будет потеряна."))
      << session.app.fullLog;
  EXPECT_TRUE(session.app.busy);  // sleep alone interrupts nothing
}

}  // namespace
}  // namespace tavo
