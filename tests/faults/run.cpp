#include "faults/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "app/handle.h"
#include "app/launch.h"
#include "app/state.h"
#include "app/wiring.h"
#include "app/workers.h"
#include "base/format.h"
#include "sim/rt/ledger.h"
#include "winrt/runtime.h"

namespace tavo::faults {
namespace {

const pairedDevice stepOne{
    .ID = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-aa:bb:cc:dd:ee:ff", .Name = "TAVO", .Transport = "BLE"};
const device target{.Address = 0xAABBCCDDEEFF, .Name = "TAVO", .RSSI = -60, .OTA = true, .AddressType = 0};

std::filesystem::path uniqueDir() {
  auto* t = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = t ? std::string(t->name()) : "run";
  for (char& c : name)
    if (c == '/') c = '_';
  auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
  return std::filesystem::temp_directory_path() / ("tavo_faults_" + name + "_" + std::to_string(stamp));
}

void writeFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

bool world::hangsForever() const {
  return connect == connectMode::neverReturns ||
         std::any_of(gatt.mtu.begin(), gatt.mtu.end(), [](const mtuStep& m) { return m.hang == Duration::max(); });
}

updateRun::updateRun(world w) : module(w.module), w_(std::move(w)), dir_(uniqueDir()) {
  while (uiEvents().tryTake()) {
  }
  resetApp(ui);
  std::filesystem::create_directories(dir_);
  const auto path = dir_ / "fw.bin";
  std::vector<uint8_t> image(w_.imageSize);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + 3);
  writeFile(path, image);

  auto& s = app();
  s.currentPage = 2;
  s.confirmedScanner = stepOne;
  s.firmwarePath = path.string();
  s.firmwareSize = int64_t(image.size());
  ui.comboAdd(ctl::bleList, target.Label());
  s.bleDevices.push_back(target);
  ui.pick(ctl::bleList, 0);
  s.bleListPicked = true;

  // The file changes after it was chosen.
  if (w_.bin == binChange::resized) image.resize(image.size() - 1);
  if (w_.bin == binChange::rewritten)
    for (auto& b : image) b = uint8_t(~b);
  if (w_.bin == binChange::resized || w_.bin == binChange::rewritten) writeFile(path, image);
  if (w_.bin == binChange::removed) std::filesystem::remove(path);
  out_.image = image;
  out_.path = path.string();

  auto& h = s.hooks;
  std::function<Result<otaLink>(const device&, bool, int, const LogSink&)> open;
  if (w_.ble) {
    ble = std::make_unique<sim::bleWorld>(sim::bleScenario{{}, {*w_.ble}});
    installPlatformHooks(h);
    open = h.openOTA;
  } else {
    h.withRT = [](const std::function<Status()>& body) { return withRT(body); };
    open = [this](const device&, bool verbose, int, const LogSink& log) -> Result<otaLink> {
      std::unique_ptr<bleConn> c = simulatedLink(module, w_.gatt, counts, log, verbose);
      bleConn* raw = c.get();
      return otaLink{std::move(c), [raw] { raw->Close(); }};
    };
  }
  h.ready = [] { return true; };
  h.version = [] { return std::string("V1.2.3"); };
  h.openOTA = [this, open](const device& d, bool verbose, int attempt, const LogSink& log) -> Result<otaLink> {
    {
      std::lock_guard lk(mu_);
      ++out_.attempts;
    }
    const bool first = attempt == 1;
    switch (w_.connect) {
      case connectMode::failsThrice:
        clock().sleepFor(w_.connectDelay);
        return fail("BLE device: тайм-аут Windows BLE (20s)");
      case connectMode::hangsThenFails:
        if (first) clock().sleepFor(w_.connectDelay);
        return fail("BLE device: тайм-аут Windows BLE (20s)");
      case connectMode::neverReturns:
        if (first) clock().sleepUntil(kNever);
        return fail("BLE device: тайм-аут Windows BLE (20s)");
      case connectMode::hangsThenOpens:
        if (first) clock().sleepFor(w_.connectDelay);
        break;
      case connectMode::opens: break;
    }
    return open(d, verbose, attempt, log);
  };
}

updateRun::~updateRun() {
  while (uiEvents().tryTake()) {
  }
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void updateRun::take(const uiEvent& e) {
  const Duration at = clock().now() - start_;
  if (e.kind == kind::otaDone) {
    ++out_.otaDone;
    out_.error = e.err ? e.err->text : "";
    out_.destructive = e.destructive;
    out_.doneAt = at;
  }
  if (e.kind == kind::otaPreflightTimeout) {
    ++out_.alarms;
    out_.alarmAt = at;
  }
}

void updateRun::pumpUntil(const std::function<bool()>& cond, int maxTicks) {
  // The UI thread's timer: every 33 ms it drains at most 300 records.
  for (int i = 0; i < maxTicks && !cond(); ++i) {
    clock().sleepFor(33ms);
    for (int n = 0; n < eventsPerTick; ++n) {
      auto e = uiEvents().tryTake();
      if (!e) break;
      take(*e);
      handleEvent(*e);
    }
  }
}

outcome updateRun::run() {
  ui.answers = {button::yes};
  start_ = clock().now();
  startOTA();
  const auto ended = [] { return !app().busy && runningWorkers() == 0; };
  const int tenMinutes = 20000;
  if (w_.hangsForever()) {
    pumpUntil([] { return app().watchdogFired; }, tenMinutes);
    // The hung call returns at last; from here no wait takes simulated time, so the workers
    // are awaited as plain threads.
    env.clock().releaseAll();
    while (runningWorkers() > 0) std::this_thread::yield();
  }
  pumpUntil(ended, tenMinutes);
  EXPECT_TRUE(ended()) << "a worker is still running";
  joinEndedWorkers();
  // Records posted after the last tick.
  while (auto e = uiEvents().tryTake()) {
    take(*e);
    handleEvent(*e);
  }
  out_.log = app().fullLog;

  scannerModule& m = scanner();
  out_.erasedPages = m.erasedPages();
  out_.flashHoldsImage = m.flashEquals(out_.image);
  out_.rebootMatched = m.reboot() && m.reboot()->lengthMatched && m.reboot()->checksumMatched;
  out_.moduleErrors = m.errors();
  out_.framesWritten = int(m.frames().size());
  if (ble) {
    out_.simErrors = ble->errors();
    out_.liveSubscriptions = ble->liveSubscriptions();
    ble.reset();
  }
  out_.leaks = sim::ledgerReport();
  return out_;
}

}  // namespace tavo::faults
