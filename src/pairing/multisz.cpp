#include "pairing/multisz.h"

#include "base/text.h"

namespace tavo {

std::vector<std::string> decodeMultiSZ(std::span<const char16_t> buffer) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i < buffer.size(); ++i) {
    if (buffer[i] != 0) continue;
    if (i == start) break;
    out.push_back(toUtf8(std::u16string_view(buffer.data() + start, i - start)));
    start = i + 1;
  }
  return out;
}

}  // namespace tavo
