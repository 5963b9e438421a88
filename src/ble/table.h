#pragma once
// The device table of one advertisement scan, shared by the scanning worker and the Received
// handler on platform threads. The lock is held only to count, to update and to collect.

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "ble/device.h"

namespace tavo {

// Rows one scan keeps. A room full of phones, watches and beacons shows a few hundred advertisers
// in ten seconds; the operator picks one from a drop-down list. Past the cap (a flood of random
// addresses) new addresses are only counted, while the rows already kept still take updates.
inline constexpr size_t maxScanDevices = 1024;

class scanTable {
 public:
  // Counts one Received event; false (and counted as invalid) when its address is unusable.
  bool count(bool addressRead, uint64_t address);
  // Stores an observation, merged into the row of its address; ignored once collected.
  void put(const device& d);

  struct collected {
    std::vector<device> devices;  // table order, not sorted
    int received = 0;
    int invalid = 0;
    int refused = 0;  // observations of new addresses that found the table full
  };
  // Ends accepting and returns the final rows and counts.
  collected collect();
  // Whether an advertisement of this address was stored.
  bool has(uint64_t address);

 private:
  std::mutex mu_;
  std::unordered_map<uint64_t, device> rows_;
  int received_ = 0;
  int invalid_ = 0;
  int refused_ = 0;
  bool accepting_ = true;
};

}  // namespace tavo
