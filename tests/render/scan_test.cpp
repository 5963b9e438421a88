// The barcodes as the window shows them must scan: they are scaled the way the window paints
// them and read back by an independent decoder (zbarimg, native builds only).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "render/art.h"
#include "render/export.h"
#include "render/layout.h"
#include "render/png.h"
#include "stretch.h"

namespace tavo {
namespace {

struct shownCase {
  std::string_view name, code;
  int dpi;
};

const shownCase kShown[] = {
    {kArtSX32, "SX32", 96}, {kArtSX0F, "SX0F", 96}, {kArtSX00, "SX00", 96},
    {kArtSX32, "SX32", 120}, {kArtSX0F, "SX0F", 120}, {kArtSX00, "SX00", 120},
    {kArtSX32, "SX32", 144},
};

raster shown(std::string_view name, int dpi) {
  const rect area = scaledRect(kUpperBarcode, dpi);
  auto art = decodeArt(name, 0xFFFFFF);
  EXPECT_TRUE(art);
  return testing_support::stretchNearest(*art, area.width(), area.height());
}

TEST(Scan, ModulesStayWholeAtTheShownSizes) {
  for (const auto& c : kShown) {
    SCOPED_TRACE(testing::Message() << c.code << " at " << c.dpi);
    const raster r = shown(c.name, c.dpi);
    const int module = kModulePixels * r.width / kBarcodeWidth;
    ASSERT_EQ(module * kBarcodeWidth, kModulePixels * r.width);
    const int row = static_cast<int>((kBarsTop + kBarsBottom) / 2LL * r.height / kBarcodeHeight);
    const std::vector<int> runs = testing_support::darkRuns(r, row);
    ASSERT_EQ(runs.size(), 7u * 6 + 7);
    for (int run : runs) EXPECT_EQ(run % module, 0) << run;
  }
}

#ifndef _WIN32
std::string zbar(const std::string& file) {
  const std::string cmd = "zbarimg --raw -q '" + file + "' 2>/dev/null";
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "<popen failed>";
  std::string out;
  char buf[256];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(Scan, ZbarReadsTheShownBarcodes) {
  ASSERT_EQ(std::system("command -v zbarimg >/dev/null 2>&1"), 0) << "zbarimg (zbar-tools) is not installed";
  const auto dir = std::filesystem::temp_directory_path() / ("tavo-scan-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const auto& c : kShown) {
    SCOPED_TRACE(testing::Message() << c.code << " at " << c.dpi);
    const std::string file = (dir / (std::string(c.code) + "-" + std::to_string(c.dpi) + ".png")).string();
    ASSERT_TRUE(writeFile(file, encodePNG(shown(c.name, c.dpi))));
    // zbar drops the leading FNC3 and reports the code characters alone.
    EXPECT_EQ(zbar(file), std::string(c.code) + "\n");
  }
  // The exported files, at full size.
  for (const auto& c : kShown) {
    if (c.dpi != 96) continue;
    const std::string file = (dir / c.name).string();
    ASSERT_TRUE(writeArtPNG(c.name, file));
    EXPECT_EQ(zbar(file), std::string(c.code) + "\n");
  }
  std::filesystem::remove_all(dir);
}
#endif

}  // namespace
}  // namespace tavo
