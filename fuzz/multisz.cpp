// The Configuration Manager's device-ID list: any buffer of UTF-16 units, terminated or not.

#include "pairing/multisz.h"

#include <string>
#include <vector>

#include "base/text.h"
#include "check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavo;
  std::vector<char16_t> units(size / 2);
  for (size_t i = 0; i < units.size(); ++i) units[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);

  std::vector<std::string> expected;
  size_t start = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i] != 0) continue;
    if (i == start) break;
    expected.push_back(toUtf8(std::u16string_view(units.data() + start, i - start)));
    start = i + 1;
  }
  const auto texts = decodeMultiSZ(units);
  FUZZ_CHECK(texts == expected);
  for (const auto& t : texts) FUZZ_CHECK(!t.empty() && t.find('\0') == std::string::npos);
  return 0;
}
