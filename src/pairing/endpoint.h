#pragma once
// Reading one Windows device-information object (an association endpoint) into a row.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "devices/paired.h"
#include "winrt/com.h"

namespace tavo {

inline constexpr std::string_view deviceInformationClass = "Windows.Devices.Enumeration.DeviceInformation";

// One endpoint as read: the row (as far as it could be read), IsPaired, and the error if any.
struct pairRow {
  pairedDevice row;
  bool isPaired = false;
  std::optional<Error> err;
};

// Rows of one source, kept also when an error came with them.
struct pairRows {
  std::vector<pairedDevice> rows;
  std::optional<Error> err;
};

// The Id of a DeviceInformation or DeviceInformationUpdate; an empty Id is an error.
Result<std::string> endpointID(com object);
// The endpoint's DeviceInformationPairing (owned by the caller); only association endpoints.
Result<comRef> endpointPairing(com endpoint);
pairRow readPairRow(com endpoint, const std::string& transport);

}  // namespace tavo
