// A station: N scanners updated at once through tavo-ota's station, on the connection-event link
// with all links on the adapter's one radio; the whole station's simulated time against one unit
// alone, and the update span against the true bound of its links.

#include <algorithm>
#include <fstream>
#include <sstream>

#include "ble/device.h"
#include "cli.h"
#include "figures.h"
#include "ota/guard.h"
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
  Duration whole{};   // the simulated time of the run, from the world's start to its end
  TimePoint start{};  // the world's start
  std::vector<unitLink> units;
};

// The scanners `units` (indices into the world's `scanners`) updated at once; `faults` added.
stationRun runStation(const std::string& file, int scanners, const std::vector<int>& units, bool windows11,
                      const std::vector<std::string>& faults = {}) {
  std::vector<std::string> args = {"update", file, "--yes", "--quiet", "--force-mac", "--fault", "connection-events"};
  if (windows11) args.insert(args.end(), {"--fault", "windows-11"});
  for (const std::string& f : faults) args.insert(args.end(), {"--fault", f});
  // One unit alone is the single update's road; --parallel is a station's.
  const int n = int(units.size());
  args.insert(args.end(), {"--scanners", std::to_string(scanners)});
  if (n > 1) args.insert(args.end(), {"--parallel", std::to_string(n)});
  for (int k : units) args.insert(args.end(), {"--address", device{.Address = sim::scannerAddressOf(k)}.MAC()});
  stationRun r;
  simulatedPlatform p;
  p.atEnd = [&](sim::simWorld& w) {
    r.whole = static_cast<simClock&>(clock()).elapsed();
    r.start = clock().now() - r.whole;
    for (int k : units) {
      const uint64_t a = sim::scannerAddressOf(k);
      const auto [first, last] = w.ble().writeSpan(a);
      r.units.push_back({w.ble().connectionEvents(a), first, last, w.ble().airTime(a)});
    }
  };
  std::istringstream in;
  std::ostringstream out, err;
  r.ok = runCli(args, {in, out, err, false, 0}, &p) == (faults.empty() ? 0 : 1) && int(r.units.size()) == n;
  return r;
}

stationRun runStation(const std::string& file, int n, bool windows11) {
  std::vector<int> units(size_t(n), 0);
  for (int k = 0; k < n; ++k) units[size_t(k)] = k;
  return runStation(file, n, units, windows11);
}

// When the last of these units had sent REBOOT, from the world's start.
Duration lastReboot(const stationRun& r, size_t from) {
  TimePoint end = r.start;
  for (size_t i = from; i < r.units.size(); ++i) end = std::max(end, r.units[i].last + sim::rebootPause);
  return end - r.start;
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
  // A unit whose device lookup never returns holds the others up by no more than the time a
  // connection attempt may stay silent: three healthy units beside it against the same three alone.
  {
    const stationRun three = runStation(file, 4, {1, 2, 3}, false);
    const stationRun four = runStation(file, 4, {0, 1, 2, 3}, false, {"lookup-never-returns@1"});
    const bool ok = three.ok && four.ok;
    const double base = sec(lastReboot(three, 0)), hung = sec(lastReboot(four, 1));
    const double goal = (base + sec(guardLimit)) / base;
    rows.push_back({std::string("station: 4 units, one hung at its lookup, 1 MiB") + (ok ? "" : " (RUN FAILED)"),
                    "the other three done at " + secs(hung) + " sim", "the three alone " + secs(base) + " sim",
                    times(hung / base), "<= " + num(goal, 2) + " x (+" + secs(sec(guardLimit)) + ")",
                    int(ok && hung <= base + sec(guardLimit) + 1e-9)});
  }
  std::error_code ec;
  std::filesystem::remove(file, ec);
  return rows;
}

}  // namespace tavo::bench
