#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "app/actions.h"
#include "app/commands.h"
#include "app/handle.h"
#include "app/launch.h"
#include "app/log.h"
#include "update/teardown.h"
#include "base/workers.h"
#include "base/format.h"
#include "base/sha.h"
#include "base/text.h"
#include "headless/driver.h"
#include "headless/ui.h"
#include "fixture.h"
#include "ota/frames.h"
#include "sim/module/transport.h"
#include "sim/rt/clock.h"
#include "support/scripted_ops.h"

namespace tavo {
namespace {

const pairedDevice stepOne{
    .ID = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-aa:bb:cc:dd:ee:ff", .Name = "TAVO", .Transport = "BLE"};
const device target{.Address = 0xAABBCCDDEEFF, .Name = "TAVO", .RSSI = -60, .OTA = true, .AddressType = 0};
const device other{.Address = 0x112233445566, .Name = "Other", .RSSI = -70, .OTA = true, .AddressType = 1};

// Delays chosen requests of a transport by simulated time before they go out.
class slowTransport final : public otaTransport {
 public:
  slowTransport(scannerModule& m, std::string label, Duration delay)
      : inner_(m), label_(std::move(label)), delay_(delay) {}
  Result<int> Payload() override { return inner_.Payload(); }
  Result<std::vector<uint8_t>> Request(std::span<const uint8_t> f, std::string_view label, Duration limit) override {
    stall(label);
    return inner_.Request(f, label, limit);
  }
  Status Write(std::span<const uint8_t> f, std::string_view label, Duration limit) override {
    stall(label);
    return inner_.Write(f, label, limit);
  }

 private:
  void stall(std::string_view label) {
    if (label != label_ || stalled_) return;
    stalled_ = true;
    clock().sleepFor(delay_);
  }
  moduleTransport inner_;
  std::string label_;
  Duration delay_;
  bool stalled_ = false;
};

// A folder of this test's own: ctest runs tests in parallel processes.
std::filesystem::path uniqueDir() {
  auto* t = ::testing::UnitTest::GetInstance()->current_test_info();
  auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
  return std::filesystem::temp_directory_path() /
         (std::string("tavo_launch_") + t->name() + "_" + std::to_string(stamp));
}

struct launch : ::testing::Test {
  simClock clk;
  ScopedClock scoped{clk};
  headlessUi ui;
  std::shared_ptr<test::scriptedOps> ops = std::make_shared<test::scriptedOps>();
  scannerSession session{frontEnd{.ui = &ui}, test::partsOf(ops)};
  scannerModule module;
  std::vector<uint8_t> image;
  std::filesystem::path dir = uniqueDir();

  // Filled by the hooks on the worker thread; read after the worker ended.
  std::mutex mu;
  std::vector<uint32_t> executionStates;
  std::vector<TimePoint> attempts;
  int closes = 0;
  std::function<Result<std::unique_ptr<otaLink>>(int attempt, const LogSink&)> open;
  std::vector<bool> verboseAsked;   // per connection attempt
  std::vector<bool> uncachedAsked;  // per connection attempt
  std::vector<std::string> seenKinds;

  launch() {
    image.resize(5000);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + 3);
    std::filesystem::create_directories(dir);
    auto path = (dir / "fw.bin").string();
    {
      std::ofstream f(dir / "fw.bin", std::ios::binary);
      f.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    }
    auto& s = session.app;
    session.prep.preparation = completePreparation();
    s.currentPage = 2;
    s.confirmedScanner = stepOne;
    s.firmwarePath = path;
    s.firmwareSize = int64_t(image.size());
    for (const auto& d : {target, other}) {
      ui.comboAdd(ctl::bleList, d.Label());
      s.bleDevices.push_back(d);
    }
    ui.pick(ctl::bleList, 0);
    s.bleListPicked = true;

    ops->onExecutionState = [this](uint32_t f) {
      std::lock_guard lk(mu);
      executionStates.push_back(f);
    };
    open = [this](int, const LogSink&) -> Result<std::unique_ptr<otaLink>> {
      return link(std::make_unique<moduleTransport>(module));
    };
    ops->onOpen = [this](const device& d, linkOptions o, const LogSink& log,
                         const LogSink&) -> Result<std::unique_ptr<otaLink>> {
      EXPECT_EQ(d, target);
      int attempt = 0;
      {
        std::lock_guard lk(mu);
        attempts.push_back(clock().now());
        verboseAsked.push_back(o.verbose);
        uncachedAsked.push_back(o.uncached);
        attempt = int(attempts.size());
      }
      return open(attempt, log);
    };
  }
  ~launch() override {
    // No worker may outlive the clock.
    pumpUntil([this] { return session.workers->running() == 0; });
    session.workers->joinEnded();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  Result<std::unique_ptr<otaLink>> link(std::unique_ptr<otaTransport> t) {
    return std::make_unique<test::scriptedLink>(std::move(t), [this](const LogSink&, const releaseStep&) {
      std::lock_guard lk(mu);
      ++closes;
    });
  }

  // The UI thread's timer: ticks of 33 ms until cond holds (at most ten simulated minutes).
  void pumpUntil(const std::function<bool()>& cond) {
    ASSERT_TRUE(
        tickUntil(session, cond, 11min, [this](const uiRecord& r) { seenKinds.emplace_back(kindOf(r.event)); }));
  }
  void runToEnd() {
    pumpUntil([this] { return !app().busy; });
    pumpUntil([this] { return session.workers->running() == 0; });
  }
  appState& app() { return session.app; }
  int runningWorkers() { return session.workers->running(); }
  bool logged(const std::string& s) { return app().fullLog.find(s) != std::string::npos; }
  int count(const std::string& kind) { return int(std::count(seenKinds.begin(), seenKinds.end(), kind)); }
};

constexpr const char* confirmText =
    "Устройство: TAVO\nMAC: AA:BB:CC:DD:EE:FF\nФайл: fw.bin\nРазмер: 5000 байт\nВерсия до OTA (SX32): V1.2.3\n\n"
    "Подтвердите, что BIN предназначен именно для этого Bluetooth-модуля.\nСтирание Flash необратимо. Не "
    "выключайте сканер и Bluetooth.\n\nНачать обновление?";

TEST_F(launch, AnotherMACIsQuestionedAndNoStartsNothing) {
  ui.pick(ctl::bleList, 1);
  ui.answers = {button::no};
  onCommand(session, ctl::startOTA, note::clicked);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].flags, 308u);
  EXPECT_EQ(ui.boxes[0].text,
            "MAC выбранного устройства отличается от шага 1.\nОжидался: AA:BB:CC:DD:EE:FF\nОбнаружен: Other | "
            "11:22:33:44:55:66\n\nПродолжайте только если точно убедились, что это тот же сканер.\nИспользовать "
            "этот адрес?");
  EXPECT_FALSE(app().busy);
  EXPECT_TRUE(app().fullLog.empty());
  EXPECT_EQ(runningWorkers(), 0);

  // Yes to the address, No to the final question.
  ui.answers = {button::yes, button::no};
  startOTA(session);
  ASSERT_EQ(ui.boxes.size(), 3u);
  EXPECT_EQ(ui.boxes[2].text.rfind("Устройство: Other\nMAC: 11:22:33:44:55:66\n", 0), 0u);
  EXPECT_FALSE(app().busy);
  EXPECT_FALSE(app().currentGuard);
  EXPECT_EQ(runningWorkers(), 0);
}

TEST_F(launch, NothingHappensWithoutAListedTargetOrFile) {
  app().firmwarePath.clear();
  startOTA(session);
  app().firmwarePath = (dir / "fw.bin").string();
  ui.type(ctl::bleList, "665544332211");
  app().bleListPicked = false;
  startOTA(session);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_FALSE(app().busy);
}

TEST_F(launch, ConfirmedUpdateRunsToTheSuccessBox) {
  ui.answers = {button::yes};
  ui.check(ctl::verbose, true);
  startOTA(session);
  ASSERT_EQ(ui.boxes.size(), 1u);  // the address is the one from step 1: one question only
  EXPECT_EQ(ui.boxes[0].text, confirmText);
  EXPECT_EQ(ui.boxes[0].flags, 308u);
  EXPECT_TRUE(app().busy);
  EXPECT_TRUE(app().currentGuard);
  EXPECT_FALSE(ui.enabled(ctl::startOTA));

  pumpUntil([this] { return !app().busy; });
  TimePoint handled = clk.now();
  pumpUntil([this] { return runningWorkers() == 0; });
  EXPECT_LE(clk.now() - handled, 66ms);  // the watchdog ends as soon as the worker is done
  EXPECT_TRUE(app().otaSucceeded);
  EXPECT_FALSE(app().currentGuard);
  EXPECT_TRUE(module.flashEquals(image));
  ASSERT_TRUE(module.reboot());
  EXPECT_TRUE(module.reboot()->checksumMatched);
  auto digest = sha256(image);
  EXPECT_TRUE(logged("  --- OTA start: [OTA] TAVO | AA:BB:CC:DD:EE:FF | -60 dBm ---\r\n"));
  EXPECT_TRUE(logged("  BIN SHA-256: " + hexLower(digest) + "\r\n"));
  EXPECT_TRUE(logged("  Подключение к OTA-сервису: TX / RX / Notify.\r\n"));
  EXPECT_TRUE(logged("  Connect AA:BB:CC:DD:EE:FF (address type 0), attempt 1/3\r\n"));
  EXPECT_TRUE(logged("  OTA service найден, TX/RX и NOTIFY готовы.\r\n"));
  EXPECT_TRUE(logged("  Подготовка завершена: разрешено стирание Flash.\r\n"));
  EXPECT_EQ(count("otaPreflightTimeout"), 0);
  EXPECT_EQ(count("otaDone"), 1);
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[1].flags, 64u);
  EXPECT_EQ(ui.text(ctl::statusLine), "Команда REBOOT отправлена");
  std::lock_guard lk(mu);
  EXPECT_EQ(executionStates, (std::vector<uint32_t>{0x80000003, 0x80000000}));
  EXPECT_EQ(closes, 1);
}

struct verboseBox : launch, ::testing::WithParamInterface<bool> {};

TEST_P(verboseBox, DecidesTheFrameLogOfTheLink) {
  ui.answers = {button::yes};
  ui.check(ctl::verbose, GetParam());
  startOTA(session);
  runToEnd();
  EXPECT_TRUE(app().otaSucceeded);
  std::lock_guard lk(mu);
  EXPECT_EQ(verboseAsked, std::vector<bool>{GetParam()});
}

INSTANTIATE_TEST_SUITE_P(checked, verboseBox, ::testing::Bool());

// Two teardowns of one device's links: whichever returns first, the device stays held while the
// other hangs, and the call named is the one still hanging.
TEST(teardownBook, OneEndingLeavesTheOtherHeld) {
  constexpr uint64_t address = 0xAABBCCDDEEFF, another = 0x112233445566;
  for (bool olderEndsFirst : {true, false}) {
    teardownBook book;
    const std::shared_ptr<teardown> older = book.begin(address), newer = book.begin(address);
    older->call = "GattSession.Close";
    newer->call = "BluetoothLEDevice.Close";
    const std::shared_ptr<teardown>& ends = olderEndsFirst ? older : newer;
    const std::string stillHanging = olderEndsFirst ? newer->call : older->call;
    EXPECT_EQ(book.pending(address), std::optional<std::string>(older->call));
    EXPECT_EQ(book.pending(another), std::nullopt);
    // Its calls returned; the worker has not yet struck it from the book.
    ends->done = true;
    EXPECT_EQ(book.pending(address), std::optional(stillHanging)) << olderEndsFirst;
    EXPECT_EQ(book.unfinished(address), 1) << olderEndsFirst;
    book.finished(address, ends);
    EXPECT_EQ(book.pending(address), std::optional(stillHanging)) << olderEndsFirst;
    EXPECT_EQ(book.unfinished(address), 1) << olderEndsFirst;
    book.finished(address, olderEndsFirst ? newer : older);
    EXPECT_EQ(book.pending(address), std::nullopt) << olderEndsFirst;
    EXPECT_EQ(book.unfinished(address), 0) << olderEndsFirst;
  }
}

TEST_F(launch, ThreeFailedAttemptsPauseASecondBetween) {
  open = [](int attempt, const LogSink&) -> Result<std::unique_ptr<otaLink>> {
    return failf("GATT: попытка %d", attempt);
  };
  ui.answers = {button::yes};
  startOTA(session);
  runToEnd();
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(logged(fmt("  Connect failed: GATT: попытка %d\r\n", n)));
  EXPECT_TRUE(logged("  ОШИБКА: GATT: попытка 3\r\n"));
  EXPECT_FALSE(app().flashTouched);
  EXPECT_TRUE(app().bleDevices.empty());  // flash untouched: search again
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[1].flags, 16u);
  std::lock_guard lk(mu);
  ASSERT_EQ(attempts.size(), 3u);
  EXPECT_EQ(attempts[1] - attempts[0], 1s);
  EXPECT_EQ(attempts[2] - attempts[1], 1s);
  EXPECT_EQ(uncachedAsked, (std::vector<bool>{false, true, false}))
      << "the second attempt reads the characteristics uncached";
  EXPECT_EQ(closes, 0);
}

TEST_F(launch, ProgressEveryThirtyFourSecondsNeverFiresTheWatchdog) {
  open = [this](int, const LogSink& log) -> Result<std::unique_ptr<otaLink>> {
    clock().sleepFor(34s);
    log("BLE: GATT-сессия открыта");
    clock().sleepFor(34s);
    return link(std::make_unique<moduleTransport>(module));
  };
  ui.answers = {button::yes};
  startOTA(session);
  runToEnd();
  EXPECT_TRUE(app().otaSucceeded);
  EXPECT_EQ(count("otaPreflightTimeout"), 0);
}

TEST_F(launch, AlarmWhileConnectingCancelsTheRunAndAllowsClosing) {
  open = [this](int, const LogSink&) -> Result<std::unique_ptr<otaLink>> {
    clock().sleepFor(40s);  // a platform call that hangs past the limit, then succeeds
    return link(std::make_unique<moduleTransport>(module));
  };
  ui.answers = {button::yes};
  startOTA(session);
  pumpUntil([this] { return app().watchdogFired; });
  EXPECT_TRUE(app().busy);
  EXPECT_TRUE(closeRequested(session));
  EXPECT_TRUE(endSessionAllowed(session));
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(
      ui.boxes[1].text.find("Этап: Connect AA:BB:CC:DD:EE:FF (address type 0), attempt 1/3\n") != std::string::npos,
      true);
  EXPECT_GE(clk.elapsed(), 35s);
  EXPECT_LT(clk.elapsed(), 37s);

  runToEnd();
  EXPECT_TRUE(logged("  ОШИБКА: подключение отменено по тайм-ауту\r\n"));
  EXPECT_EQ(ui.boxes.size(), 2u);  // no second box after the alarm
  EXPECT_TRUE(module.frames().empty());
  EXPECT_FALSE(app().watchdogFired);
  std::lock_guard lk(mu);
  EXPECT_EQ(closes, 1);  // the late link is closed
  EXPECT_EQ(attempts.size(), 1u);
}

// A failed attempt is not progress: an attempt that fails just before the limit leaves the
// watchdog counting from the attempt's start, and the next attempt is not made.
TEST_F(launch, FailedAttemptDoesNotHoldOffTheWatchdog) {
  open = [this](int attempt, const LogSink&) -> Result<std::unique_ptr<otaLink>> {
    if (attempt == 1) {
      clock().sleepFor(34500ms);
      return fail("GATT: нет ответа");
    }
    return link(std::make_unique<moduleTransport>(module));
  };
  ui.answers = {button::yes};
  startOTA(session);
  runToEnd();
  EXPECT_EQ(count("otaPreflightTimeout"), 1);
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_NE(ui.boxes[1].text.find("Этап: Connect AA:BB:CC:DD:EE:FF (address type 0), attempt 1/3\n"), std::string::npos)
      << ui.boxes[1].text;
  EXPECT_TRUE(logged("  Connect failed: GATT: нет ответа\r\n"));
  EXPECT_TRUE(logged("  ОШИБКА: подключение отменено по тайм-ауту\r\n"));
  EXPECT_TRUE(module.frames().empty());
  std::lock_guard lk(mu);
  EXPECT_EQ(attempts.size(), 1u);
}

TEST_F(launch, AlarmDuringAFailingAttemptEndsTheAttempts) {
  open = [](int, const LogSink&) -> Result<std::unique_ptr<otaLink>> {
    clock().sleepFor(50s);
    return fail("GATT: нет ответа");
  };
  ui.answers = {button::yes};
  startOTA(session);
  runToEnd();
  EXPECT_TRUE(logged("  Connect failed: GATT: нет ответа\r\n"));
  EXPECT_TRUE(logged("  ОШИБКА: подключение отменено по тайм-ауту\r\n"));
  EXPECT_EQ(count("otaPreflightTimeout"), 1);
  std::lock_guard lk(mu);
  EXPECT_EQ(attempts.size(), 1u);
}

TEST_F(launch, AlarmBeforeThePreflightHookRefusesTheErase) {
  open = [this](int, const LogSink&) -> Result<std::unique_ptr<otaLink>> {
    return link(std::make_unique<slowTransport>(module, "GET_STR_BASE", 36s));
  };
  ui.answers = {button::yes};
  startOTA(session);
  runToEnd();
  EXPECT_EQ(count("otaPreflightTimeout"), 1);
  EXPECT_TRUE(logged("  ОШИБКА: тайм-аут подготовки OTA: стирание Flash отменено\r\n"));
  EXPECT_FALSE(logged("разрешено стирание Flash"));
  EXPECT_EQ(module.erasedPages(), 0);
  EXPECT_FALSE(app().flashTouched);
  EXPECT_EQ(ui.boxes.size(), 2u);  // the question and the alarm
}

TEST_F(launch, AlarmCannotFireAfterEraseWasPermitted) {
  open = [this](int, const LogSink&) -> Result<std::unique_ptr<otaLink>> {
    return link(std::make_unique<slowTransport>(module, "WRITE_DATA", 5min));
  };
  ui.answers = {button::yes};
  startOTA(session);
  runToEnd();
  EXPECT_GE(clk.elapsed(), 5min);
  EXPECT_EQ(count("otaPreflightTimeout"), 0);
  EXPECT_TRUE(app().otaSucceeded);
  EXPECT_TRUE(module.flashEquals(image));
}

TEST_F(launch, FileThatChangedSizeStopsBeforeConnecting) {
  {
    std::ofstream f(dir / "fw.bin", std::ios::binary | std::ios::trunc);
    f << "short";  // after it was chosen
  }
  ui.answers = {button::yes};
  startOTA(session);
  runToEnd();
  EXPECT_TRUE(logged("  ОШИБКА: BIN изменился или имеет неверный размер. Выберите его заново\r\n"));
  std::lock_guard lk(mu);
  EXPECT_TRUE(attempts.empty());
  EXPECT_TRUE(executionStates.empty()) << "the file is read before any worker starts";
}

}  // namespace
}  // namespace tavo
