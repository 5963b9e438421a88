// tavo-bench: the figures of the update road, each beside its goal, measured against a baseline
// taken in the same run. It reports; it never fails on time.
//   tavo-bench [--tool PATH-TO-tavo-ota] [--dir SCRATCH-FOLDER] [--quick]
// --quick leaves out the figures that run the 64 MiB update (a few seconds each, the verbose one
// for the copy's memory about a minute).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/sha.h"
#include "cli.h"
#include "figures.h"
#include "table.h"

namespace {

std::string cpuName() {
  std::ifstream f("/proc/cpuinfo");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown processor";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tavo;
  std::string tool = TAVO_OTA_TOOL;
  std::filesystem::path dir = std::filesystem::temp_directory_path();
  bool quick = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--tool" && i + 1 < argc) tool = argv[++i];
    else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "--quick") quick = true;
    else {
      std::fprintf(stderr, "usage: tavo-bench [--tool PATH] [--dir FOLDER] [--quick]\n");
      return 2;
    }
  }

  constexpr uint64_t size = 64ull << 20;
  const std::vector<uint8_t> image = sampleImage(size, 1);
  const std::filesystem::path file = dir / "tavo-bench-64MiB.bin";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    if (!out) {
      std::fprintf(stderr, "tavo-bench: cannot write %s\n", file.c_str());
      return 2;
    }
  }
  std::printf("tavo-bench on %s; SHA extensions: %s\n\n", cpuName().c_str(), Sha256::accelerated() ? "yes" : "no");

  std::vector<bench::row> rows = bench::hashFigures(file.string(), image, tool);
  for (auto& r : bench::linkFigures(dir)) rows.push_back(std::move(r));
  for (auto& r : bench::stationFigures(dir)) rows.push_back(std::move(r));
  for (auto& r : bench::ringFigures()) rows.push_back(std::move(r));
  for (auto& r : bench::eventFigures()) rows.push_back(std::move(r));
  if (!quick) {
    for (auto& r : bench::memoryFigures(file.string(), size, tool)) rows.push_back(std::move(r));
    for (auto& r : bench::copyFigures(file.string(), size)) rows.push_back(std::move(r));
  }
  bench::print(rows);

  std::error_code ec;
  std::filesystem::remove(file, ec);
  return 0;
}
