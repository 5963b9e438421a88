// A station: N scanners updated at once through tavo-ota's station, on the connection-event link
// with all links on the adapter's one radio; the whole station's simulated time against one unit
// alone, and the update span against the true bound of its links.

#include <algorithm>
#include <fstream>
#include <sstream>

#include "ble/device.h"
#include "cli.h"
#include "figures.h"
#include "sim/ble/timing.h"
#include "sim/rt/clock.h"
#include "sim/world/faults.h"
#include "sim/world/world.h"
#include "simulated.h"

namespace tavo::bench {
namespace {

constexpr uint64_t imageSize = 1 << 20;
constexpr int mtu = 247;

struct unitLink {
  sim::eventGrid events;
  TimePoint first{}, last{};  // the first frame's write and REBOOT's
  Duration air{};
};

struct stationRun {
  bool ok = false;
  Duration whole{};  // the simulated time of the run, from the world's start to its end
  std::vector<unitLink> units;
};

stationRun runStation(const std::string& file, int n, bool windows11) {
  std::vector<std::string> args = {"update", file, "--yes", "--quiet", "--force-mac", "--fault", "connection-events"};
  if (windows11) args.insert(args.end(), {"--fault", "windows-11"});
  // One unit alone is the single update's road; --parallel is a station's.
  args.insert(args.end(), {"--scanners", std::to_string(n)});
  if (n > 1) args.insert(args.end(), {"--parallel", std::to_string(n)});
  for (int k = 0; k < n; ++k) args.insert(args.end(), {"--address", device{.Address = sim::scannerAddressOf(k)}.MAC()});
  stationRun r;
  simulatedPlatform p;
  p.atEnd = [&](sim::simWorld& w) {
    r.whole = static_cast<simClock&>(clock()).elapsed();
    for (int k = 0; k < n; ++k) {
      const uint64_t a = sim::scannerAddressOf(k);
      const auto [first, last] = w.ble().writeSpan(a);
      r.units.push_back({w.ble().connectionEvents(a), first, last, w.ble().airTime(a)});
    }
  };
  std::istringstream in;
  std::ostringstream out, err;
  r.ok = runCli(args, {in, out, err, false, 0}, &p) == 0 && int(r.units.size()) == n;
  return r;
}

double sec(Duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

std::vector<row> stationFigures(const std::filesystem::path& dir) {
  const std::vector<uint8_t> image = sampleImage(imageSize, 4);
  const std::string file = (dir / "tavo-bench-station.bin").string();
  {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  }
  const sim::updateFrames frames = sim::framesOf(imageSize, mtu);
  const sim::updateShape shape{frames.pages, frames.writes};
  const sim::eventTiming timing{.writeDelay = {}, .answerTime = {}, .eraseTime = 10ms};
  std::vector<row> rows;
  for (bool windows11 : {false, true}) {
    const std::string link = windows11 ? "Windows 11 request (15 ms)" : "Windows 10 (30 ms)";
    const stationRun alone = runStation(file, 1, windows11);
    for (int n : {1, 2, 4, 6, 7}) {
      const stationRun r = n == 1 ? alone : runStation(file, n, windows11);
      const bool ok = r.ok && alone.ok;
      const double ratio = sec(r.whole) / sec(alone.whole);
      const double goal = n == 1 ? 1.0 : n == 2 ? 1.10 : n == 4 ? 1.25 : n == 6 ? 0 : 1.5;  // 6 (the default): no goal
      rows.push_back({"station: " + std::to_string(n) + (n == 1 ? " unit, 1" : " units, " + std::to_string(n)) +
                          " at a time, 1 MiB, " + link + (ok ? "" : " (RUN FAILED)"),
                      secs(sec(r.whole)) + " sim, " + num(3600.0 * n / sec(r.whole), 1) + " units/h",
                      "one unit alone " + secs(sec(alone.whole)) + " sim", times(ratio),
                      goal > 0 ? "<= " + num(goal, 2) + " x" : std::string(),
                      goal > 0 ? int(ok && ratio <= goal + 1e-9) : -1});
      // The update span (first frame of the first unit to REBOOT's pause of the last) against its
      // bound: each unit's own bound over the events its link had from its first frame on, and
      // the air all units' events needed one after another.
      if (!r.ok || r.units.empty()) continue;
      TimePoint start = kNever, end{}, bound{};
      Duration air{};
      for (const unitLink& u : r.units) {
        start = std::min(start, u.first);
        end = std::max(end, u.last + sim::rebootPause);
        bound = std::max(bound, u.first + sim::eventBound(shape, u.events, u.first, timing));
        air += u.air;
      }
      const Duration b = std::max(bound - start, air);
      const double spanRatio = sec(end - start) / sec(b);
      rows.push_back({"  update span, " + std::to_string(n) + " at a time", secs(sec(end - start)) + " sim",
                      "bound " + secs(sec(b)) + " sim (air " + secs(sec(air)) + ")", times(spanRatio),
                      "<= 1.01 x, >= bound", spanRatio <= 1.01 && end - start >= b});
    }
  }
  std::error_code ec;
  std::filesystem::remove(file, ec);
  return rows;
}

}  // namespace tavo::bench
