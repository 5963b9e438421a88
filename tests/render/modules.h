#pragma once
// What a Code 128 symbol should read as: its bar and space widths in modules, bar first.

#include <string_view>
#include <vector>

#include "render/code128.h"

namespace tavo::testing_support {

inline std::vector<int> moduleWidths(std::string_view code) {
  std::vector<int> w;
  const auto values = code128B(code, true);
  for (int v : *values)
    for (char c : code128Pattern(v)) w.push_back(c - '0');
  return w;
}

}  // namespace tavo::testing_support
