#pragma once
// Pairing and unpairing exactly one device ID. Both re-open the endpoint by its ID and refuse
// to act when Windows answers with another ID; an existing pairing is never re-done.

#include <cstdint>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/error.h"
#include "base/sinks.h"
#include "devices/paired.h"
#include "winrt/com.h"

namespace tavo {

// A DevicePairingResultStatus / DeviceUnpairingResultStatus value, or -1 when the operation
// failed before Windows gave one; and the error, if any.
struct pairOutcome {
  int32_t status = -1;
  std::optional<Error> err;
};

// Success: no error and status 0 (Paired) or 3 (AlreadyPaired).
pairOutcome ensureBluetoothPair(const pairedDevice& device, bool listedUnpaired, const LogSink& log);
// Success: no error and status 0 (Unpaired) or 1 (AlreadyUnpaired).
pairOutcome unpairBluetooth(const pairedDevice& device, const LogSink& log);

// The association endpoint with that ID (owned by the caller).
Result<comRef> openPairEndpoint(const std::string& id, Duration limit, const LogSink& log);
// Custom pairing that accepts only a plain confirmation (ConfirmOnly) for exactly `id`.
pairOutcome customConfirmPair(com pairing, const std::string& id, const LogSink& log);
// The outcome of a finished PairAsync wait (the result object is released here).
pairOutcome readPairResult(Result<comRef> result, const LogSink& log);
// True when Windows now confirms exactly this ID as paired.
bool checkPairAfterFailure(const pairedDevice& device, const LogSink& log);

}  // namespace tavo
