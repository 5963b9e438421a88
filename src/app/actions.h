#pragma once
// What the page-2 controls allow, derived from the application state, and the progress line.

#include <string>

#include "base/error.h"
#include "ble/device.h"

namespace tavo {

struct otaSession;

inline constexpr int64_t maxFirmwareSize = 64ll * 1024 * 1024;

struct actions {
  bool search = false;
  bool browse = false;
  bool start = false;
};

// The device the BLE list box designates: the picked row, or what its edit text names.
Result<device> chosen(otaSession& s);
actions currentActions(otaSession& s);
// True when some searched (not remembered) row has this address.
bool listedAddress(const otaSession& s, uint64_t address);
// Re-applies the enabled and visible states that follow from the state.
void refresh(otaSession& s);
// The status line, the percentage label and the progress bar.
void progress(otaSession& s, const std::string& text, int percent);
// Forgets the BLE list and its selection.
void clearBLESelection(otaSession& s);

}  // namespace tavo
