#pragma once
// From the Windows device confirmed in step 1 to the expected BLE address, the rows of the BLE
// list, and the target the operator picked or typed.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "ble/device.h"
#include "devices/paired.h"

namespace tavo {

// The BLE address in a Windows Bluetooth LE device ID ("BluetoothLE#BluetoothLE<adapter>-<device>"),
// or 0 when the device is not such a record.
uint64_t preparedBLEAddress(const pairedDevice& p);

struct stage4List {
  std::vector<device> rows;
  int preselected = -1;
};
// The rows shown after a search: the expected scanner preselected when it was seen (named from
// step 1 if it advertised no name), otherwise appended as a remembered row and not preselected.
stage4List stage4Rows(const std::vector<device>& result, const pairedDevice& confirmed);

// The target from the list's selection (index, or -1), else from its edit text: a row label, or a
// MAC of 12 hex digits with optional ':', '-' and ' ' separators.
Result<device> resolveBLEDevice(const std::vector<device>& rows, int index, std::string_view text);

}  // namespace tavo
