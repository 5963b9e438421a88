#include <chrono>
#include <cstdio>

#include <filesystem>
#include <fstream>

#include "app/events.h"
#include "ble/device.h"
#include "cli.h"
#include "headless/driver.h"
#include "figures.h"
#include "measure.h"
#include "ota/update.h"
#include "sim/ble/timing.h"
#include "sim/module/module.h"
#include "sim/module/transport.h"
#include "sim/rt/env.h"
#include "sim/world/faults.h"
#include "sim/world/world.h"

namespace tavo::bench {
namespace {

constexpr uint64_t imageSize = 1 << 20;
constexpr int mtu = 247;
constexpr Duration phase = 1250us;    // from the link's start to its first connection event
constexpr Duration eraseTime = 10ms;  // the module's page erase on the connection-event link

struct linkRun {
  bool ok = false;
  Duration simulated{};   // from the first frame to the end of the update, simulated clock
  double wall = 0;        // real seconds of the whole road
  TimePoint first{};      // the first frame (NVDS_TYPE's write)
  sim::eventGrid events;  // the connection's events as they were
};

// The program's own road (the application driver, the OTA worker, the GATT link) over the world
// `w`. The span runs from the procedure's first progress record (just before NVDS_TYPE's write)
// to its last (after REBOOT's pause).
linkRun overGATT(const std::string& file, std::span<const uint8_t> image, sim::worldSetup w, bool resume = true) {
  linkRun out;
  sim::simEnv env(sim::simEnv::withSimClock);
  sim::simWorld world(std::move(w), env.clock());
  updateReport r;
  TimePoint last{}, failedAt{};
  {
    headlessUi ui;
    appDriver d(ui);
    d.prepared(sim::confirmedScanner(), world.setup().version);
    d.session.app.resumeLostLink = resume;
    d.onRecord = [&](const uiRecord& r) {
      if (std::holds_alternative<ev::otaDone>(r.event)) failedAt = r.at;
      const auto* told = std::get_if<ev::reported>(&r.event);
      const auto* e = told ? std::get_if<otaProgress>(&told->fact) : nullptr;
      if (!e) return;
      if (e->stage == updateStage::prepare && out.first == TimePoint{}) out.first = r.at;
      if (e->percent == 100) last = r.at;
    };
    updateScript s{.firmware = file, .search = false};
    s.target = device{.Address = sim::scannerAddress,
                      .Name = sim::scannerName,
                      .RSSI = -58,
                      .OTA = true,
                      .AddressType = addressRandom};
    out.wall = seconds([&] { r = runUpdate(d, s); });  // the whole road: its connection costs the host next to nothing
  }
  out.simulated = (last > out.first ? last : failedAt) - out.first;
  out.events = world.ble().connectionEvents(sim::scannerAddress);
  out.ok = r.done && !r.err && world.module().flashEquals(image) && world.ble().errors().empty() && last > out.first;
  return out;
}

// The same update straight into the module in this process: the protocol without any link.
double inProcess(std::span<const uint8_t> image) {
  ManualClock c;
  ScopedClock use(c);
  moduleConfig cfg;
  cfg.recordFrames = false;
  cfg.latency = 0ms;
  scannerModule m(cfg);
  moduleTransport t(m);
  return seconds([&] { (void)runOTA(t, image, {.pause = [](Duration d) { clock().sleepFor(d); }}); });
}

double sec(Duration d) { return std::chrono::duration<double>(d).count(); }
std::string simText(Duration d) { return secs(sec(d)) + " sim"; }
std::string msText(Duration d) { return num(std::chrono::duration<double, std::milli>(d).count(), 1) + " ms"; }

// A true bound: the program may reach it, never beat it.
row boundRow(const std::string& figure, const linkRun& r, Duration bound) {
  const double ratio = sec(r.simulated) / sec(bound);
  return {figure + (r.ok ? "" : " (RUN FAILED)"),
          simText(r.simulated),
          "bound " + simText(bound),
          times(ratio),
          "<= 1.01 x, >= bound",
          r.ok && ratio <= 1.01 && r.simulated >= bound};
}

sim::worldSetup eventWorld(std::vector<sim::intervalStep> intervals, bool windows11) {
  sim::worldSetup w = sim::standardWorld();
  sim::connectionEventLink(
      w, {.intervals = std::move(intervals), .phase = phase, .mtuAfterEvents = 4, .eraseTime = eraseTime});
  if (windows11) sim::windows11(w);
  return w;
}

Duration eventBoundOf(const linkRun& r, sim::updateShape f) {
  return sim::eventBound(f, r.events, r.first, {.writeDelay = {}, .answerTime = {}, .eraseTime = eraseTime});
}

}  // namespace

std::vector<row> linkFigures(const std::filesystem::path& dir) {
  const std::vector<uint8_t> image = sampleImage(imageSize, 3);
  const std::string file = (dir / "tavo-bench-link.bin").string();
  {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  }
  const sim::updateFrames frames = sim::framesOf(imageSize, mtu);
  const sim::updateShape f{frames.pages, frames.writes};
  std::vector<row> rows;

  // The latency model: each write completes one interval after it starts, its answer comes one
  // interval later.
  for (Duration interval : {Duration(7500us), Duration(15ms), Duration(30ms)}) {
    sim::worldSetup w = sim::standardWorld();
    sim::intervalLink(w, interval);
    const linkRun r = overGATT(file, image, std::move(w));
    rows.push_back(
        boundRow("update 1 MiB, latency link: write " + msText(interval) + ", answer " + msText(2 * interval), r,
                 sim::latencyBound(f, interval, 2 * interval)));
  }
  // Connection events at one interval: a write completes when queued, every packet waits for the
  // next event.
  for (Duration interval : {Duration(7500us), Duration(15ms), Duration(30ms)}) {
    const linkRun r = overGATT(file, image, eventWorld({{interval}}, false));
    rows.push_back(boundRow("update 1 MiB, connection events every " + msText(interval), r, eventBoundOf(r, f)));
  }
  // Windows' own sequence: 60 ms for 10 events, then the scanner's preferred interval; on Windows
  // 11 the ThroughputOptimized request takes it to 15 ms six events after the link opened.
  for (Duration preferred : {Duration(30ms), Duration(50ms)}) {
    const linkRun ten = overGATT(file, image, eventWorld(sim::windowsIntervals(preferred), false));
    const linkRun eleven = overGATT(file, image, eventWorld(sim::windowsIntervals(preferred), true));
    const std::string p = msText(preferred);
    rows.push_back(boundRow("update 1 MiB, Windows 10: 60 ms, then " + p, ten, eventBoundOf(ten, f)));
    rows.push_back(
        boundRow("update 1 MiB, Windows 11 request: 60 ms, " + p + ", 15.0 ms", eleven, eventBoundOf(eleven, f)));
    rows.push_back({"  speed-up of the request from " + p, times(sec(ten.simulated) / sec(eleven.simulated)),
                    "Windows 10 " + simText(ten.simulated), "", "", -1});
  }

  // A link lost halfway through the writes on Windows 10's link, the scanner back 3 s later:
  // resumed, against a clean update and the 3 s; and what starting over would cost (the time to
  // the loss, the 3 s, a clean update).
  {
    const uint64_t half = 2 + frames.pages + frames.writes / 2;
    sim::worldSetup lossy = eventWorld(sim::windowsIntervals(30ms), false);
    sim::scanner(lossy).losses = {{.afterAnswers = int(half)}};
    const linkRun clean = overGATT(file, image, eventWorld(sim::windowsIntervals(30ms), false));
    const linkRun resumed = overGATT(file, image, lossy);
    sim::worldSetup again = eventWorld(sim::windowsIntervals(30ms), false);
    sim::scanner(again).losses = {{.afterAnswers = int(half)}};
    const linkRun failed = overGATT(file, image, std::move(again), false);
    const Duration base = clean.simulated + 3s;
    const double ratio = sec(resumed.simulated) / sec(base);
    rows.push_back({"update 1 MiB, link lost at 50 %, back after 3 s, resumed" +
                        std::string(resumed.ok && clean.ok ? "" : " (RUN FAILED)"),
                    simText(resumed.simulated), "clean update + 3 s " + simText(base), times(ratio), "<= 1.05 x",
                    resumed.ok && clean.ok && ratio <= 1.05});
    const Duration restarted = failed.simulated + 3s + clean.simulated;
    rows.push_back({"  the same loss, restarted from the beginning", simText(restarted),
                    "clean update + 3 s " + simText(base), times(sec(restarted) / sec(base)), "", -1});
  }

  // With no latency the simulated time is the pauses alone and the real time is the host's work.
  sim::worldSetup zero = sim::standardWorld();
  sim::intervalLink(zero, 0ms);
  const linkRun z = overGATT(file, image, std::move(zero));
  double bare = inProcess(image);
  for (int i = 0; i < 2; ++i) bare = std::min(bare, inProcess(image));
  const double perFrame = z.wall / double(frames.total());
  const double barePerFrame = bare / double(frames.total());
  rows.push_back({std::string("host work per frame, zero-latency GATT link") + (z.ok ? "" : " (RUN FAILED)"),
                  ms(perFrame), "in-process transport " + ms(barePerFrame), times(perFrame / barePerFrame),
                  "< 1 ms per frame", z.ok && perFrame < 1e-3});
  std::error_code ec;
  std::filesystem::remove(file, ec);
  return rows;
}

}  // namespace tavo::bench
