#pragma once
// What the page-2 controls allow, derived from the application state, and the progress line.

#include <string>

#include "base/error.h"
#include "ble/device.h"

namespace tavo {

struct scannerSession;

inline constexpr int64_t maxFirmwareSize = 64ll * 1024 * 1024;

struct actions {
  bool search = false;
  bool browse = false;
  bool start = false;
};

// The device the BLE list box designates: the picked row, or what its edit text names.
Result<device> chosen(scannerSession& s);
actions currentActions(scannerSession& s);
// True when some searched (not remembered) row has this address.
bool listedAddress(const scannerSession& s, uint64_t address);
// Re-applies the enabled and visible states that follow from the state.
void refresh(scannerSession& s);
// The status line, the percentage label and the progress bar.
void progress(scannerSession& s, const std::string& text, int percent);
// Forgets the BLE list and its selection.
void clearBLESelection(scannerSession& s);

}  // namespace tavo
