#include <filesystem>
#include <fstream>

#include "figures.h"
#include "measure.h"

namespace tavo::bench {
namespace {

// A child started from this process inherits its peak as the floor of its own (the kernel keeps
// the larger at exec), and this process holds the 64 MiB image. GNU time is a small parent.
processRun peakOf(const std::vector<std::string>& argv, const std::filesystem::path& scratch) {
  const std::filesystem::path report = scratch / "tavo-bench-peak.txt";
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", report.string()};
  timed.insert(timed.end(), argv.begin(), argv.end());
  processRun r = runProcess(timed);
  double kib = -1;
  std::ifstream(report) >> kib;
  r.peakBytes = kib < 0 ? 0 : kib * 1024;
  std::error_code ec;
  std::filesystem::remove(report, ec);
  return r;
}

}  // namespace

std::vector<row> memoryFigures(const std::string& file, uint64_t size, const std::string& tool) {
  if (!std::filesystem::exists("/usr/bin/time"))
    return {{"peak memory of tavo-ota update", "not measured", "", "", "needs /usr/bin/time", -1}};
  const std::filesystem::path scratch = std::filesystem::path(file).parent_path();
  // The checksum command holds the image and nothing else: the floor any update starts from.
  const processRun floor = peakOf({tool, "checksum", file}, scratch);
  // --yes: the command line asks the program's questions otherwise, and a benchmark answers none.
  const processRun update = peakOf({tool, "update", file, "--yes"}, scratch);
  const double limit = double(size) + 16.0 * (1 << 20);
  const bool ran = floor.status == 0 && update.status == 0 && update.peakBytes > 0;
  std::vector<row> rows = {{"peak memory, tavo-ota update of " + mib(double(size)) + (ran ? "" : " (RUN FAILED)"),
                            mib(update.peakBytes),
                            "tavo-ota checksum " + mib(floor.peakBytes) + ", image " + mib(double(size)),
                            times(update.peakBytes / double(size)) + " image", "<= image + 16 MiB (" + mib(limit) + ")",
                            ran && update.peakBytes <= limit}};

  // A station holds its image once for all its units: seven units of a 16 MiB image against one
  // unit of it. Any unit's own copy of the image would take the station past one unit + image.
  const uint64_t stationSize = 16u << 20;
  const std::filesystem::path sample = scratch / "tavo-bench-station.bin";
  const processRun made = runProcess({tool, "make-sample", sample.string(), std::to_string(stationSize), "--force"});
  const processRun one = peakOf({tool, "update", sample.string(), "--yes", "--quiet"}, scratch);
  const processRun seven = peakOf(
      {tool, "update", sample.string(), "--all", "--scanners", "7", "--parallel", "7", "--yes", "--quiet"}, scratch);
  std::error_code ec;
  std::filesystem::remove(sample, ec);
  const bool stationRan =
      made.status == 0 && one.status == 0 && seven.status == 0 && one.peakBytes > 0 && seven.peakBytes > 0;
  const double stationLimit = one.peakBytes + double(stationSize);
  rows.push_back(
      {"peak memory, a station of 7 units, " + mib(double(stationSize)) + (stationRan ? "" : " (RUN FAILED)"),
       mib(seven.peakBytes), "one unit " + mib(one.peakBytes), times(seven.peakBytes / one.peakBytes),
       "<= one unit + image (" + mib(stationLimit) + ")", stationRan && seven.peakBytes <= stationLimit});
  return rows;
}

}  // namespace tavo::bench
