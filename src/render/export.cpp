#include "render/export.h"

#include "base/format.h"
#include "render/art.h"
#include "render/png.h"

namespace tavo {

std::span<const std::string_view> artNames() {
  static constexpr std::string_view kNames[] = {kArtSX32, kArtSX0F, kArtSX00, kArtMark};
  return kNames;
}

Status writeArtPNG(std::string_view name, const std::string& path) {
  auto img = readAsset("assets/" + std::string(name));
  if (!img) return fail(img.error());
  return writeFile(path, encodePNG(*img));
}

}  // namespace tavo
