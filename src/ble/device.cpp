#include "ble/device.h"

#include <algorithm>
#include <unordered_map>

#include "base/format.h"

namespace tavo {

std::string device::MAC() const {
  auto b = [this](int i) { return unsigned((Address >> (8 * i)) & 0xFF); };
  return fmt("%02X:%02X:%02X:%02X:%02X:%02X", b(5), b(4), b(3), b(2), b(1), b(0));
}

std::string device::Label() const {
  const std::string name = Name.empty() ? "Без имени" : Name;
  if (Remembered) return fmt("%s | %s | MAC из шага 1 (не обнаружен)", name, MAC());
  if (RSSI == rssiUnknown) return fmt("%s%s | %s | RSSI неизвестен", OTA ? "[OTA] " : "", name, MAC());
  return fmt("%s%s | %s | %d dBm", OTA ? "[OTA] " : "", name, MAC(), RSSI);
}

void mergeInto(device& older, const device& newer) {
  if (!newer.Name.empty()) older.Name = newer.Name;
  older.RSSI = newer.RSSI;
  older.OTA = older.OTA || newer.OTA;
  if (newer.AddressType != addressUnspecified) older.AddressType = newer.AddressType;
  older.Remembered = newer.Remembered;
}

bool deviceBefore(const device& a, const device& b) {
  if (a.OTA != b.OTA) return a.OTA;
  if (a.Name.empty() != b.Name.empty()) return !a.Name.empty();
  if (a.RSSI != b.RSSI) return a.RSSI > b.RSSI;
  return a.Address < b.Address;
}

void sortDevices(std::vector<device>& list) { std::stable_sort(list.begin(), list.end(), deviceBefore); }

std::vector<device> mergeAdvertisements(const std::vector<device>& first, const std::vector<device>& second) {
  std::vector<device> out;
  std::unordered_map<uint64_t, size_t> at;
  for (const auto* list : {&first, &second}) {
    for (const device& d : *list) {
      if (d.Address == 0 || d.Remembered) continue;
      auto [it, added] = at.try_emplace(d.Address, out.size());
      if (added) out.push_back(d);
      else mergeInto(out[it->second], d);
    }
  }
  sortDevices(out);
  return out;
}

}  // namespace tavo
