#include "render/export.h"

#include <filesystem>

#include "base/format.h"
#include "base/path.h"
#include "render/png.h"
#include "render/svg.h"

namespace tavo {
namespace {

std::span<const uint8_t> bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

std::string svgName(std::string_view pngName) { return std::string(pngName.substr(0, pngName.rfind('.'))) + ".svg"; }

}  // namespace

std::span<const std::string_view> artNames() {
  static constexpr std::string_view kNames[] = {kArtSX32, kArtSX0F, kArtSX00, kArtMark};
  return kNames;
}

Status writeArtPNG(std::string_view name, const std::string& path) {
  auto img = readAsset("assets/" + std::string(name));
  if (!img) return fail(img.error());
  const bool barcode = name != kArtMark;
  auto png = encodePNG(*img, {.pixelsPerMetre = barcode ? kPrintPixelsPerMetre : 0});
  if (!png) return failf("%s: %w", name, png.error());
  return writeFile(path, *png);
}

Result<std::vector<std::string>> exportArtwork(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(utf8Path(dir), ec);
  std::vector<std::string> written;
  for (std::string_view name : artNames()) {
    const std::string path = dir + "/" + std::string(name);
    if (Status s = writeArtPNG(name, path); !s) return std::unexpected(s.error());
    written.push_back(path);
  }
  auto write = [&](const std::string& name, const Result<std::string>& svg) -> Status {
    if (!svg) return failf("%s: %w", name, svg.error());
    const std::string path = dir + "/" + name;
    if (Status s = writeFile(path, bytes(*svg)); !s) return s;
    written.push_back(path);
    return ok();
  };
  for (const barcodeAsset& a : barcodeAssets())
    if (Status s = write(svgName(a.name), barcodeSVG(a, kPrintModuleMM)); !s) return std::unexpected(s.error());
  if (Status s = write(std::string(kSheetName), sheetSVG(kPrintModuleMM)); !s) return std::unexpected(s.error());
  return written;
}

}  // namespace tavo
