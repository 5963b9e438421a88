#pragma once
// Texts of the numeric results of pairing (DevicePairingResultStatus) and unpairing
// (DeviceUnpairingResultStatus).

#include <cstdint>
#include <string>

namespace tavo {

std::string pairStatusText(int32_t status);    // "Paired (0)" ... "Failed (19)", else "Unknown (%d)"
std::string unpairStatusText(int32_t status);  // "Unpaired (0)" ... "Failed (4)", else "Unknown (%d)"

}  // namespace tavo
