#pragma once
// The list of Bluetooth devices Windows knows: paired snapshots per transport, the Plug and
// Play check of cached BLE pairings, and a discovery pass per transport, merged by device ID.

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/sinks.h"
#include "pairing/endpoint.h"
#include "winrt/guid.h"

namespace tavo {

inline constexpr std::string_view classicProtocolID = "e0cbf06c-cd8b-4647-bb8a-263b43f0f974";
inline constexpr std::string_view bleProtocolID = "bb7bb05e-5972-42b5-94fc-76eaa7084d49";
inline constexpr size_t maxEndpoints = 4096;
// Errors one discovery pass keeps for its joined error. A failing pass repeats one fault for
// every event (Updated arrives again and again for ten seconds); the first ones show it, and the
// joined text stays short enough for one log line and one box.
inline constexpr size_t maxWatcherErrors = 32;

// System.Devices.Aep.ProtocolId:="{...}" of the transport ("BLE", anything else is Classic).
std::string protocolFilter(std::string_view transport);
// The protocol filter restricted to paired endpoints.
std::string pairedFallbackFilter(std::string_view transport);

// All sources in order; the error joins one "<source>: <error>" per failed source.
pairRows listBluetooth(const LogSink& log);

// Windows' own AQS for devices of "Windows.Devices.Bluetooth." + className with that pairing state.
Result<std::string> sdkPairSelector(std::string_view className, bool paired, const guid& staticsIID);
// One FindAllAsync snapshot of association endpoints.
pairRows queryPairSnapshot(const std::string& filter, const std::string& transport, const std::string& label,
                           const LogSink& log);
// One 10 s device-watcher discovery pass; partial rows come back with its error.
pairRows watchBluetooth(const std::string& transport, const std::string& filter, const LogSink& log);

}  // namespace tavo
