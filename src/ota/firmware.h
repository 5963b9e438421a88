#pragma once
// The firmware file: the check made when the operator chooses it, and the re-reading at the start
// of the update, which refuses a file whose size or type changed in between. Paths are UTF-8.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tavo {

inline constexpr uint64_t firmwareMaxSize = 64ull << 20;  // 67108864 bytes
inline constexpr const char* firmwareRefusal = "Выберите непустой .bin-файл размером до 64 МиБ.";

// The extension (from the last dot after the last backslash or slash) is ".bin" in any ASCII case.
bool hasBinExtension(std::string_view path);

// A regular file (or a link to one; no directory, pipe, socket or device) of 1 to 64 MiB with a
// .bin extension: its size; otherwise the refusal text, whose cause says what is wrong with the
// file for the command line ("not found", "empty", "a directory", "not a regular file", "larger
// than 64 MiB", "not a .bin file").
Result<uint64_t> acceptFirmwareFile(const std::string& utf8Path);

// The whole file, provided it is still a regular file of expectedSize bytes (1 to 64 MiB).
Result<std::vector<uint8_t>> readFirmware(const std::string& utf8Path, uint64_t expectedSize);
// The same, calling beforeRead between the attribute check and the read: where a file that
// changes under the program shows (tests change it there).
Result<std::vector<uint8_t>> readFirmware(const std::string& utf8Path, uint64_t expectedSize,
                                          const std::function<void()>& beforeRead);

}  // namespace tavo
