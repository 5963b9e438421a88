#include "render/code128.h"

#include "base/format.h"

namespace tavo {
namespace {

constexpr std::string_view kPatterns[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312",  "132212", "221213", "221312",
    "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211",  "221132", "221231", "213212",
    "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",  "212123", "212321", "232121",
    "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113",  "231311", "112133", "112331",
    "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113",  "213311", "213131", "311123",
    "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",  "111224", "111422", "121124",
    "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112",  "142211", "241211", "221114",
    "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112",  "124211", "411212", "421112",
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113",  "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112",
};

}  // namespace

int code128Check(const std::vector<int>& values) {
  if (values.empty()) return 0;
  long sum = values[0];
  for (size_t i = 1; i < values.size(); ++i) sum += static_cast<long>(i) * values[i];
  return static_cast<int>(sum % 103);
}

Result<std::vector<int>> code128B(std::string_view text, bool fnc3) {
  std::vector<int> v{kCode128StartB};
  if (fnc3) v.push_back(kCode128FNC3);
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7F) return failf("Code 128 B: character 0x%02X is outside the code set", unsigned(c));
    v.push_back(c - 0x20);
  }
  v.push_back(code128Check(v));
  v.push_back(kCode128Stop);
  return v;
}

std::string_view code128Pattern(int value) {
  if (value < 0 || value > 106) return {};
  return kPatterns[value];
}

std::vector<bool> code128Modules(const std::vector<int>& values) {
  std::vector<bool> m;
  for (int v : values) {
    bool bar = true;
    for (char w : code128Pattern(v)) {
      m.insert(m.end(), size_t(w - '0'), bar);
      bar = !bar;
    }
  }
  return m;
}

}  // namespace tavo
