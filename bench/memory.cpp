#include "figures.h"
#include "measure.h"

namespace tavo::bench {

std::vector<row> memoryFigures(const std::string& file, uint64_t size, const std::string& tool) {
  // The checksum command holds the image and nothing else: the floor any update starts from.
  const processRun floor = runProcess({tool, "checksum", file});
  const processRun update = runProcess({tool, "update", file});
  const double limit = double(size) + 16.0 * (1 << 20);
  const bool ran = floor.status == 0 && update.status == 0;
  return {{"peak memory, tavo-ota update of " + mib(double(size)) + (ran ? "" : " (RUN FAILED)"), mib(update.peakBytes),
           "tavo-ota checksum " + mib(floor.peakBytes) + ", image " + mib(double(size)),
           times(update.peakBytes / double(size)) + " image", "<= image + 16 MiB (" + mib(limit) + ")",
           ran && update.peakBytes <= limit}};
}

}  // namespace tavo::bench
