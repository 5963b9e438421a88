#pragma once
// Every identifier the program names: the interface identifiers of winrt-abi.tsv (generated:
// winrt/iids.h), and the derivation of the generic event-handler IIDs that the platform does not
// publish.

#include <string>
#include <string_view>

#include "winrt/guid.h"
#include "winrt/iids.h"

namespace tavo {

// The IID of TypedEventHandler<sender, argument> for two runtime-class signatures.
guid eventIID(std::string_view senderSignature, std::string_view argumentSignature);
// "rc(" + class + ";{" + default-interface IID + "})"
std::string classSignature(std::string_view runtimeClass, const guid& defaultIID);

namespace iid {
// Not an interface: the format identifier of the device-property key of the association endpoint ID.
inline constexpr guid aepIDPropertyFormat = G("3b2ce006-5e61-4fde-bab8-9b8aac9b26df");
}  // namespace iid

inline constexpr guid otaServiceUUID = G("02f00000-0000-0000-0000-00000000fe00");
inline constexpr guid otaTXUUID = G("02f00000-0000-0000-0000-00000000ff01");
inline constexpr guid otaRXUUID = G("02f00000-0000-0000-0000-00000000ff02");

// The derived IIDs of the typed event handlers the program implements.
struct EventIIDs {
  guid pairingRequestedIID;
  guid watcherAddedIID;
  guid watcherUpdatedIID;
  guid watcherReceivedIID;
  guid watcherStoppedIID;  // TypedEventHandler<BluetoothLEAdvertisementWatcher, ...WatcherStoppedEventArgs>
  guid valueChangedIID;
  guid leDeviceEventIID;  // TypedEventHandler<BluetoothLEDevice, IInspectable>: ConnectionParametersChanged
  guid sessionStatusIID;  // TypedEventHandler<GattSession, GattSessionStatusChangedEventArgs>
};
// Computed once, on first use (the entry touches it before any window or worker exists).
const EventIIDs& eventIIDs();

bool eventIIDSelfTest();

}  // namespace tavo
