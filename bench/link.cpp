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
#include "sim/module/module.h"
#include "sim/module/transport.h"
#include "sim/rt/env.h"
#include "sim/world/world.h"

namespace tavo::bench {
namespace {

constexpr uint64_t imageSize = 1 << 20;
constexpr Duration poll = 5ms;  // the write's completion is polled this often

// The frames of one update of `size` bytes at the full payload, and the pauses that follow them.
struct frameCount {
  uint64_t requests = 2;  // NVDS_TYPE, GET_STR_BASE
  uint64_t erases = 0;
  uint64_t writes = 0;
  uint64_t reboot = 1;
  uint64_t total() const { return requests + erases + writes + reboot; }
  Duration pauses() const { return int64_t(erases) * 20ms + int64_t(writes) * 5ms + int64_t(reboot) * 150ms; }
};

frameCount framesOf(uint64_t size) {
  frameCount f;
  f.erases = (size + otaPageSize - 1) / otaPageSize;
  f.writes = (size + otaMaxPayload - 1) / otaMaxPayload;
  return f;
}

// What the protocol itself allows with one connection interval per direction: each frame two
// intervals and one poll of its write, plus the pauses after the frames.
Duration protocolLimit(const frameCount& f, Duration interval) {
  return int64_t(f.total()) * (2 * interval + poll) + f.pauses();
}

struct linkRun {
  bool ok = false;
  Duration simulated{};  // from the first frame to the end of the update, simulated clock
  double wall = 0;       // real seconds of the whole road
};

// The program's own road (the application driver, the OTA worker, the GATT link) over the standard
// world with every write completing one interval after it starts and its answer coming one
// interval later. The span runs from the procedure's first progress record to its last.
linkRun overGATT(const std::string& file, std::span<const uint8_t> image, Duration interval) {
  sim::worldSpec w = sim::standardWorld();
  sim::intervalLink(w, interval);
  linkRun out;
  sim::simEnv env(sim::simEnv::withSimClock);
  sim::simWorld world(std::move(w), env.clock());
  headlessUi ui;
  appDriver d(ui);
  d.prepared(sim::confirmedScanner(), world.spec().version);
  TimePoint first{}, last{};
  d.onRecord = [&](const uiEvent& e) {
    if (e.kind != kind::progress) return;
    if (e.text == "Подготовка" && first == TimePoint{}) first = e.at;
    if (e.percent == 100) last = e.at;
  };
  updateScript s{.firmware = file, .search = false};
  s.target = device{.Address = sim::scannerAddress, .Name = sim::scannerName, .RSSI = -58, .OTA = true,
                    .AddressType = addressRandom};
  updateReport r;
  const double wall = seconds([&] { r = runUpdate(d, s); });
  out.simulated = last - first;
  out.wall = wall;  // the whole road: its connection costs the host next to nothing
  out.ok = r.done && !r.err && world.module().flashEquals(image) && world.ble().errors().empty() && last > first;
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
  return seconds([&] {
    (void)runOTA(t, image, [](const std::string&) {}, [](const std::string&, int) {},
                 [](Duration d) { clock().sleepFor(d); }, nullptr);
  });
}

std::string simText(Duration d) { return secs(std::chrono::duration<double>(d).count()) + " sim"; }

}  // namespace

std::vector<row> linkFigures(const std::filesystem::path& dir) {
  const std::vector<uint8_t> image = sampleImage(imageSize, 3);
  const std::string file = (dir / "tavo-bench-link.bin").string();
  {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  }
  const frameCount f = framesOf(imageSize);
  const std::string frames = std::to_string(f.total()) + " frames";
  std::vector<row> rows;
  for (Duration interval : {Duration(7500us), Duration(15ms), Duration(30ms)}) {
    const linkRun r = overGATT(file, image, interval);
    const Duration limit = protocolLimit(f, interval);
    const double ratio = std::chrono::duration<double>(r.simulated) / std::chrono::duration<double>(limit);
    char name[96];
    std::snprintf(name, sizeof name, "update 1 MiB, GATT interval %.1f ms each way", std::chrono::duration<double, std::milli>(interval).count());
    rows.push_back({name + std::string(r.ok ? "" : " (RUN FAILED)"), simText(r.simulated),
                    "limit " + simText(limit) + ", " + frames, times(ratio), "<= 1.03 x", r.ok && ratio <= 1.03});
  }
  // With no latency the simulated time is the pauses alone and the real time is the host's work.
  const linkRun zero = overGATT(file, image, 0ms);
  double bare = inProcess(image);
  for (int i = 0; i < 2; ++i) bare = std::min(bare, inProcess(image));
  const double perFrame = zero.wall / double(f.total());
  const double barePerFrame = bare / double(f.total());
  rows.push_back({std::string("host work per frame, zero-latency GATT link") + (zero.ok ? "" : " (RUN FAILED)"), ms(perFrame),
                  "in-process transport " + ms(barePerFrame), times(perFrame / barePerFrame), "< 1 ms per frame",
                  zero.ok && perFrame < 1e-3});
  std::error_code ec;
  std::filesystem::remove(file, ec);
  return rows;
}

}  // namespace tavo::bench
