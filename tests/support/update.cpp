#include "support/update.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <utility>

#include "app/session.h"
#include "sim/rt/ledger.h"
#include "sim/world/faults.h"

namespace tavo::test {

scratchDir::scratchDir() {
  auto* t = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = t ? std::string(t->test_suite_name()) + "_" + t->name() : "run";
  for (char& c : name)
    if (c == '/') c = '_';
  auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
  path = std::filesystem::temp_directory_path() / ("tavo_" + name + "_" + std::to_string(stamp));
  std::filesystem::create_directories(path);
}

scratchDir::~scratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

std::string scratchDir::file(const std::string& name, const std::vector<uint8_t>& bytes) const {
  const auto p = path / name;
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return p.string();
}

std::vector<uint8_t> testImage(size_t size) {
  std::vector<uint8_t> image(size);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + 3);
  return image;
}

namespace {

void writeFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

updateRun::updateRun(updateSetup s) : s_(std::move(s)) {
  sim::worldSetup w = sim::standardWorld();
  if (s_.instant) sim::instantLink(w);
  Status applied = sim::applyFaults(w, s_.faults);
  EXPECT_TRUE(applied) << applied.error().text;
  if (s_.edit) s_.edit(w);
  world = std::make_unique<sim::simWorld>(std::move(w), env.clock());
  drive = std::make_unique<appDriver>(ui);
  drive->prepared(sim::confirmedScanner(), world->setup().version);
  drive->session.app.resumeLostLink = s_.resume;
}

updateRun::~updateRun() {
  drive.reset();
  world.reset();
}

outcome updateRun::run() {
  const auto path = dir_.path / "fw.bin";
  std::vector<uint8_t> image = testImage(s_.imageSize);
  writeFile(path, image);
  out_.path = path.string();

  updateScript script;
  script.firmware = out_.path;
  script.search = false;
  script.target = device{
      .Address = sim::scannerAddress, .Name = sim::scannerName, .RSSI = -58, .OTA = true, .AddressType = addressRandom};
  // The file changes after it was chosen: between the check of the open dialog and the start.
  bool changed = false;
  script.answer = [&](const shownBox& b) {
    if (!std::exchange(changed, true)) {
      if (s_.bin == binChange::resized) image.resize(image.size() - 1);
      if (s_.bin == binChange::rewritten)
        for (auto& byte : image) byte = uint8_t(~byte);
      if (s_.bin == binChange::resized || s_.bin == binChange::rewritten) writeFile(path, image);
      if (s_.bin == binChange::removed) std::filesystem::remove(path);
    }
    const uint32_t k = b.flags & 0xF;
    return k == mb::yesNo || k == mb::yesNoCancel ? button::yes : button::ok;
  };

  if (s_.eachTick)
    script.keepWaiting = [this] {
      s_.eachTick(drive->session);
      return true;
    };
  const TimePoint start = clock().now();
  // Every record, also those the road itself no longer waits for (a hung worker's late completion).
  drive->onRecord = [&](const uiRecord& r) {
    if (s_.seen) s_.seen(r);
    if (const auto* done = std::get_if<ev::otaDone>(&r.event)) {
      ++out_.otaDone;
      out_.error = done->err ? done->err->text : "";
      out_.flashTouched = done->flashTouched;
      out_.doneAt = r.at - start;
    }
    if (std::holds_alternative<ev::otaPreflightTimeout>(r.event)) {
      ++out_.alarms;
      out_.alarmAt = r.at - start;
    }
  };
  updateReport r = runUpdate(*drive, script);
  EXPECT_FALSE(r.refused) << r.refused->text;
  if ((r.alarm && !r.done) || (s_.hangsLeftBehind && !drive->idle())) {
    // The hung call returns at last, and the worker ends its run.
    world->ble().releaseHangs();
    drive->runUntil([this] { return drive->idle(); }, 10min);
  }
  EXPECT_TRUE(drive->idle()) << "a worker is still running";
  drive->session.workers->joinEnded();
  out_.image = image;
  out_.attempts = r.attempts;
  out_.linkLosses = r.linkLosses;
  out_.resumes = r.resumes;
  out_.boxes = r.boxes;
  out_.log = drive->session.app.fullLog;

  scannerModule& m = world->module();
  out_.erasedPages = m.erasedPages();
  out_.flashHoldsImage = m.flashEquals(out_.image);
  out_.rebootMatched = m.reboot() && m.reboot()->lengthMatched && m.reboot()->checksumMatched;
  out_.moduleErrors = m.errors();
  out_.framesWritten = world->ble().writes(sim::scannerAddress);
  out_.simErrors = world->ble().errors();
  out_.events = world->ble().events();
  out_.liveSubscriptions = world->ble().liveSubscriptions();
  drive.reset();
  world.reset();
  out_.leaks = sim::ledgerReport();
  return out_;
}

}  // namespace tavo::test
