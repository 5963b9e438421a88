#include "ble/target.h"

#include "base/text.h"

namespace tavo {
namespace {

// At most 12 hex digits (48 bits), either case; 0 for anything else, including the value 0.
uint64_t hex48(std::string_view s) {
  if (s.empty() || s.size() > 12) return 0;
  uint64_t v = 0;
  for (char c : s) {
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (d < 0) return 0;
    v = v << 4 | uint64_t(d);
  }
  return v;
}

}  // namespace

uint64_t preparedBLEAddress(const pairedDevice& p) {
  if (p.Transport != "BLE") return 0;
  if (!asciiLower(p.ID).starts_with("bluetoothle#bluetoothle")) return 0;
  const size_t dash = p.ID.rfind('-');
  if (dash == std::string::npos) return 0;
  std::string_view tail = std::string_view(p.ID).substr(dash + 1);
  std::string digits;
  int parts = 0;
  for (;;) {
    const size_t colon = tail.find(':');
    std::string_view part = tail.substr(0, colon);
    if (part.size() != 2 || ++parts > 6) return 0;
    digits += part;
    if (colon == std::string_view::npos) break;
    tail.remove_prefix(colon + 1);
  }
  if (parts != 6) return 0;
  return hex48(digits);
}

stage4List stage4Rows(const std::vector<device>& result, const pairedDevice& confirmed) {
  stage4List out{result, -1};
  const uint64_t expected = preparedBLEAddress(confirmed);
  if (expected == 0) return out;
  for (size_t i = 0; i < out.rows.size(); ++i) {
    device& d = out.rows[i];
    if (d.Remembered || d.Address != expected) continue;
    if (d.Name.empty()) d.Name = confirmed.Name;
    out.preselected = int(i);
    return out;
  }
  out.rows.push_back(device{expected, confirmed.Name, 0, false, addressUnspecified, true});
  return out;
}

Result<device> resolveBLEDevice(const std::vector<device>& rows, int index, std::string_view text) {
  if (index >= 0 && size_t(index) < rows.size()) return rows[size_t(index)];
  const std::string_view t = trimSpace(text);
  for (const device& d : rows)
    if (d.Label() == t) return d;
  std::string digits;
  for (char c : t)
    if (c != ':' && c != '-' && c != ' ') digits += c;
  if (codePointCount(digits) != 12) return fail("выберите BLE-устройство или введите MAC из 12 hex-цифр");
  const uint64_t addr = hex48(digits);
  if (addr == 0) return fail("некорректный MAC");
  for (const device& d : rows)
    if (d.Address == addr) return d;
  return device{addr, "", 0, false, addressUnspecified, false};
}

}  // namespace tavo
