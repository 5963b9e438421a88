#include "base/format.h"
#include "base/text.h"
#include "devices/paired.h"

namespace tavo {
namespace {

constexpr size_t kShownIDCodePoints = 35;

// Runs of white space become one blank; leading and trailing runs go. Bytes are copied as they
// are, so invalid UTF-8 in a name survives unchanged.
std::string foldSpace(std::string_view s) {
  std::string out;
  bool pending = false;
  for (size_t i = 0; i < s.size();) {
    size_t start = i;
    char32_t cp = nextCodePoint(s, i);
    if (isUnicodeSpace(cp)) {
      pending = !out.empty();
      continue;
    }
    if (pending) out += ' ';
    pending = false;
    out.append(s.substr(start, i - start));
  }
  return out;
}

std::string shownID(std::string_view id) {
  size_t n = codePointCount(id);
  if (n <= kShownIDCodePoints) return std::string(id);
  size_t i = 0;
  for (size_t skip = n - kShownIDCodePoints; skip > 0; --skip) nextCodePoint(id, i);
  return "\u2026" + std::string(id.substr(i));
}

}  // namespace

std::string pairedDevice::label() const {
  std::string name = foldSpace(Name);
  if (name.empty()) name = "Без имени";
  const char* state = Unpaired ? "не сопряжён" : "сопряжён";
  return fmt("%s [%s \u00b7 %s] | %s", name, Transport, state, shownID(ID));
}

}  // namespace tavo
