#pragma once
// Choosing the firmware image ("Выбрать BIN...").

#include <string>
#include <string_view>

namespace tavo {

struct scannerSession;

void browse(scannerSession& s);
// The part of a path after its last backslash or slash.
std::string_view baseName(std::string_view path);
// "fw.bin  |  1536 байт (1.50 КиБ)"
std::string firmwareInfoLine(std::string_view path, int64_t size);

}  // namespace tavo
