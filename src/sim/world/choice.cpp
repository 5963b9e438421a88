#include "sim/world/choice.h"

#include <charconv>

#include "base/format.h"
#include "sim/world/faults.h"

namespace tavo::sim {

Result<worldChoice> readWorldChoice(std::string_view text) {
  worldChoice c;
  int lineNo = 0;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    ++lineNo;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.starts_with('#')) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return failf("line %d: expected key=value: %s", lineNo, line);
    const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "scenario") {
      c.faults.clear();
      if (value == "default") continue;
      for (size_t at = 0; at <= value.size();) {
        const size_t comma = std::min(value.find(',', at), value.size());
        const std::string name(value.substr(at, comma - at));
        if (!findFault(name)) return failf("line %d: unknown scenario: %s", lineNo, name);
        c.faults.push_back(name);
        at = comma + 1;
      }
    } else if (key == "speed") {
      double s = 0;
      const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), s);
      if (ec != std::errc() || ptr != value.data() + value.size() || !(s > 0 && s <= 100))
        return failf("line %d: speed: expected a number above 0 and at most 100: %s", lineNo, value);
      c.speed = s;
    } else if (key == "scanners") {
      int n = 0;
      const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (ec != std::errc() || ptr != value.data() + value.size() || n < 1 || n > maxScanners)
        return failf("line %d: scanners: expected 1 to %d: %s", lineNo, maxScanners, value);
      c.scanners = n;
    } else if (key == "report") {
      c.report = std::string(value);
    } else {
      return failf("line %d: unknown key: %s", lineNo, key);
    }
  }
  return c;
}

worldSetup chosenWorld(const worldChoice& c) {
  worldSetup w = standardWorld();
  (void)applyFaults(w, c.faults);  // every name was checked when read
  if (c.scanners > 1) addScanners(w, c.scanners);
  return w;
}

}  // namespace tavo::sim
