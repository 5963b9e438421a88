// The BIN acceptance rule: the extension rule on any path text, and the size and type checks of
// the choice and of the re-read at the start of the update on a real file of fuzzed contents.

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/text.h"
#include "check.h"
#include "ota/firmware.h"

namespace {
namespace fs = std::filesystem;

// The extension is the text from the last dot that follows the last slash or backslash.
bool binExtension(std::string_view path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i)
    if (path[i] == '/' || path[i] == '\\') start = i + 1;
  size_t dot = std::string_view::npos;
  for (size_t i = start; i < path.size(); ++i)
    if (path[i] == '.') dot = i;
  return dot != std::string_view::npos && tavo::asciiLower(path.substr(dot)) == ".bin";
}

const fs::path& folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("tavo_fuzz_bin_" + std::to_string(getpid()));
    fs::create_directories(d / "dir.bin");
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavo;
  FuzzedDataProvider in(data, size);
  static const char* const names[] = {"fw.bin", "FW.BIN", "fw.Bin", "fw.bin.txt", "fw", "a.b/fw", "dir.bin"};
  const std::string name = names[in.ConsumeIntegralInRange<size_t>(0, std::size(names) - 1)];
  const int64_t delta = in.ConsumeIntegralInRange<int64_t>(-2, 2);
  const std::string typed = in.ConsumeRandomLengthString(256);
  const std::string contents = in.ConsumeRemainingBytesAsString();

  FUZZ_CHECK(hasBinExtension(typed) == binExtension(typed));

  const fs::path p = folder() / name;
  const bool isDir = name == "dir.bin";
  if (!isDir) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(contents.data(), std::streamsize(contents.size()));
  }
  const std::string path = p.string();
  const bool acceptable = !isDir && !contents.empty() && binExtension(path);
  auto chosen = acceptFirmwareFile(path);
  FUZZ_CHECK(chosen.has_value() == acceptable);
  if (chosen) FUZZ_CHECK(*chosen == contents.size());
  if (!chosen) FUZZ_CHECK(chosen.error().text == firmwareRefusal);

  const int64_t expected = int64_t(contents.size()) + delta;
  if (expected < 0 || isDir) return 0;
  auto image = readFirmware(path, uint64_t(expected));
  const bool readable = delta == 0 && !contents.empty();
  FUZZ_CHECK(image.has_value() == readable);
  if (image) FUZZ_CHECK(std::string(image->begin(), image->end()) == contents);
  else FUZZ_CHECK(image.error().text == "BIN изменился или имеет неверный размер. Выберите его заново");
  return 0;
}
