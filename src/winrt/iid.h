#pragma once
// Every identifier the program names, and the derivation of the generic event-handler IIDs that
// the platform does not publish.

#include <string_view>

#include "winrt/guid.h"

namespace tavo {

// The IID of TypedEventHandler<sender, argument> for two runtime-class signatures.
guid eventIID(std::string_view senderSignature, std::string_view argumentSignature);
// "rc(" + class + ";{" + default-interface IID + "})"
std::string classSignature(std::string_view runtimeClass, const guid& defaultIID);

namespace iid {
inline constexpr guid IUnknown = G("00000000-0000-0000-c000-000000000046");
inline constexpr guid IInspectable = G("af86e2e0-b12d-4c6a-9c5a-d7aa65101e90");
inline constexpr guid IAgileObject = G("94ea2b94-e9cc-49e0-c0ff-ee64ca8f5b90");
inline constexpr guid IAsyncInfo = G("00000036-0000-0000-c000-000000000046");
inline constexpr guid IClosable = G("30d5a829-7fa4-4026-83bb-d75bae4ea99e");
inline constexpr guid IBuffer = G("905a0fe0-bc53-11df-8c49-001e4fc686da");
inline constexpr guid IBufferByteAccess = G("905a0fef-bc53-11df-8c49-001e4fc686da");
inline constexpr guid IBufferFactory = G("71af914d-c10f-484b-bc50-14bc623b3a27");
inline constexpr guid IBluetoothLEAdvertisementWatcher = G("a6ac336f-f3d3-4297-8d6c-c81ea6623f40");
inline constexpr guid IBluetoothLEAdvertisementReceivedEventArgs = G("27987ddf-e596-41be-8d43-9e6731d4a913");
inline constexpr guid IBluetoothLEAdvertisementReceivedEventArgs2 = G("12d9c87b-0399-5f0e-a348-53b02b6b162e");
inline constexpr guid IBluetoothLEAdvertisement = G("066fb2b7-33d1-4e7d-8367-cf81d0f79653");
inline constexpr guid IBluetoothLEDevice = G("b5ee2f7b-4ad8-4642-ac48-80a0b500e887");
inline constexpr guid IBluetoothLEDeviceStatics = G("c8cf1a19-f0b6-4bf0-8689-41303de2d9f4");
inline constexpr guid IBluetoothLEDeviceStatics2 = G("5f12c06b-3bac-43e8-ad16-563271bd41c2");
inline constexpr guid IBluetoothLEDevice3 = G("aee9e493-44ac-40dc-af33-b2c13c01ca46");
inline constexpr guid IBluetoothLEDevice4 = G("2b605031-2248-4b2f-acf0-7cee36fc5870");
inline constexpr guid IGattSession = G("d23b5143-e04e-4c24-999c-9c256f9856b1");
inline constexpr guid IGattSessionStatics = G("2e65b95c-539f-4db7-82a8-73bdbbf73ebf");
inline constexpr guid IGattDeviceService = G("ac7b7c05-b33c-47cf-990f-6b8f5577df71");
inline constexpr guid IGattDeviceService3 = G("b293a950-0c53-437c-a9b3-5c3210c6e569");
inline constexpr guid IGattDeviceServicesResult = G("171dd3ee-016d-419d-838a-576cf475a3d8");
inline constexpr guid IGattCharacteristicsResult = G("1194945c-b257-4f3e-9db7-f68bc9a9aef2");
inline constexpr guid IGattCharacteristic = G("59cb50c1-5934-4f68-a198-eb864fa44e6b");
inline constexpr guid IGattValueChangedEventArgs = G("d21bdb54-06e3-4ed8-a263-acfac8ba7313");
inline constexpr guid IBluetoothDeviceStatics2 = G("c29e8e2f-4e14-4477-aa1b-b8b47e5b7ece");
inline constexpr guid IDeviceInformation = G("aba0fb95-4398-489d-8e44-e6130927011f");
inline constexpr guid IDeviceInformation2 = G("f156a638-7997-48d9-a10c-269d46533f48");
inline constexpr guid IDeviceInformationStatics = G("c17f100e-3a46-4a78-8013-769dc9b97390");
inline constexpr guid IDeviceInformationStatics2 = G("493b4f34-a84f-45fd-9167-15d1cb1bd1f9");
inline constexpr guid IDeviceWatcher = G("c9eab97d-8f6b-4f96-a9f4-abc814e22271");
inline constexpr guid IDeviceInformationUpdate = G("8f315305-d972-44b7-a37e-9e822c78213b");
inline constexpr guid IDeviceInformationPairing = G("2c4769f5-f684-40d5-8469-e8dbaab70485");
inline constexpr guid IDeviceInformationPairing2 = G("f68612fd-0aee-4328-85cc-1c742bb1790d");
inline constexpr guid IDeviceInformationCustomPairing = G("85138c02-4ee6-4914-8370-107a39144c0e");
inline constexpr guid IDevicePairingRequestedEventArgs = G("f717fc56-de6b-487f-8376-0180aca69963");
inline constexpr guid IDevicePairingResult = G("072b02bf-dd95-4025-9b37-de51adba37b7");
inline constexpr guid IDeviceUnpairingResult = G("66f44ad3-79d9-444b-92cf-a92ef72571c7");
// Not an interface: the format identifier of the device-property key of the association endpoint ID.
inline constexpr guid aepIDPropertyFormat = G("3b2ce006-5e61-4fde-bab8-9b8aac9b26df");
// The generic identifier of the two-argument typed event handler.
inline constexpr guid ITypedEventHandler2 = G("9de1c534-6ae1-11e0-84e1-18a905bcc53f");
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
  guid valueChangedIID;
};
// Computed once, on first use (the entry touches it before any window or worker exists).
const EventIIDs& eventIIDs();

bool eventIIDSelfTest();

}  // namespace tavo
