#pragma once
// File system paths from the program's UTF-8 texts. On Windows the path is wide, so that a file
// opens by its name whatever the ANSI code page (a Cyrillic folder on a CP1251 machine); a narrow
// fopen or std::ofstream of the UTF-8 text would read it in that code page.

#include <filesystem>
#include <string>
#include <string_view>

namespace tavo {

inline std::filesystem::path utf8Path(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace tavo
