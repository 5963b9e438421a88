#pragma once
// One Bluetooth device as Windows knows it: paired, or pairable and seen nearby. Below both the
// BLE link (which expects the scanner step 1 confirmed) and the pairing subsystem (which lists them).

#include <string>

namespace tavo {

struct pairedDevice {
  std::string ID;         // Windows device ID of the association endpoint; the row's identity, compared byte for byte
  std::string Name;       // friendly name; may be empty
  std::string Transport;  // "Classic" or "BLE": the source that produced the row
  bool Unpaired = false;  // Windows reported IsPaired false

  // The one-line text of the step-1 list and of log lines: name [transport · state] | ID.
  std::string label() const;

  friend bool operator==(const pairedDevice&, const pairedDevice&) = default;
};

}  // namespace tavo
