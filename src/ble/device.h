#pragma once
// One BLE advertiser as a search sees it, its two text forms, and how observations of the same
// address combine.

#include <cstdint>
#include <string>
#include <vector>

namespace tavo {

inline constexpr int32_t addressPublic = 0;
inline constexpr int32_t addressRandom = 1;
inline constexpr int32_t addressUnspecified = 2;
// "public", "random" or "unspecified", as the command line and the reports name an address type.
inline const char* addressTypeName(int32_t t) {
  return t == addressPublic ? "public" : t == addressRandom ? "random" : "unspecified";
}
// The RSSI of a row no advertisement measured (a target given by its address), as HCI reports a
// signal strength that is not available.
inline constexpr int16_t rssiUnknown = 127;

struct device {
  uint64_t Address = 0;  // low 48 bits; 0 means none
  std::string Name;      // advertised local name; may be empty
  int16_t RSSI = 0;      // dBm of the latest advertisement; rssiUnknown when none was seen
  bool OTA = false;      // some advertisement of this address listed the OTA service
  int32_t AddressType = addressUnspecified;
  bool Remembered = false;  // stands for the address expected from step 1, not seen in the search

  std::string MAC() const;    // "AA:BB:CC:DD:EE:FF"
  std::string Label() const;  // the row text of the BLE list

  friend bool operator==(const device&, const device&) = default;
};

// Folds a newer observation of the same address into the older row.
void mergeInto(device& older, const device& newer);

// The list order: OTA first, then named, then stronger signal, then lower address.
bool deviceBefore(const device& a, const device& b);
void sortDevices(std::vector<device>& list);

// Combines two scan passes: one row per address (0 and remembered rows dropped), the second
// pass's values being the newer, in list order.
std::vector<device> mergeAdvertisements(const std::vector<device>& first, const std::vector<device>& second);

}  // namespace tavo
