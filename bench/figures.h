#pragma once
// The groups of figures the benchmark reports.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "table.h"

namespace tavo::bench {

// The REBOOT checksum against a byte-serial table CRC loop, SHA-256 against openssl dgst, of the
// image in `file` (whose bytes are `image`).
std::vector<row> hashFigures(const std::string& file, std::span<const uint8_t> image, const std::string& tool);
// The program's update over the simulated GATT link, on the latency model and on connection
// events (Windows 10 and 11 among them): time against the true bound of each, host work per frame
// (scratch files in `dir`).
std::vector<row> linkFigures(const std::filesystem::path& dir);
// A station of 1, 2, 4 and 7 scanners at once on the Windows 10 and 11 links, against one unit
// alone and against the bound of its links (scratch files in `dir`).
std::vector<row> stationFigures(const std::filesystem::path& dir);
// renderRingPixels at the largest size and at the size of 96 DPI.
std::vector<row> ringFigures();
// One handleEvents tick that drains 300 records into the headless window.
std::vector<row> eventFigures();
// Peak memory of the command-line update of `file`.
std::vector<row> memoryFigures(const std::string& file, uint64_t size, const std::string& tool);
// Peak memory of "Копировать" on the log of a verbose update of `file` (`size` bytes).
std::vector<row> copyFigures(const std::string& file, uint64_t size);

}  // namespace tavo::bench
