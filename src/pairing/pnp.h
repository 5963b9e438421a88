#pragma once
// Cached BLE pairings found through the Plug and Play tree: every BTHLE device node, present or
// not, names its association endpoint (AepId); endpoints not yet known as paired are opened and
// asked whether Windows holds a pairing for them.

#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/sinks.h"
#include "pairing/endpoint.h"

namespace tavo {

// Rows (Transport "BLE", paired) of verified pairings missing from `known`; the error joins
// what was noted on the way.
pairRows cachedPairedBLE(const std::vector<pairedDevice>& known, const LogSink& log);

// Instance IDs of the device nodes of an enumerator, present and not present.
Result<std::vector<std::string>> bthleNodes(const std::string& filter);
// The AepId property of a device node.
Result<std::string> nodeAepID(const std::string& instanceID);
// Opens the endpoint and reads it; its ID must be the AepId exactly.
pairRow verifyCachedEndpoint(const std::string& aepID, Duration limit);

}  // namespace tavo
