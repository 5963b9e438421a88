#pragma once
// The interface identifiers of iid.h as data, by interface name, for the check against
// winrt-abi.tsv (an identifier added to iid.h belongs here too).

#include "winrt/iid.h"

namespace tavo {

struct iidEntry {
  const char* interface;  // as named in winrt-abi.tsv (generic interfaces: the name before the `)
  guid value;
};

inline constexpr iidEntry iidTable[] = {
    {"IUnknown", iid::IUnknown},
    {"IInspectable", iid::IInspectable},
    {"IAgileObject", iid::IAgileObject},
    {"IAsyncInfo", iid::IAsyncInfo},
    {"IClosable", iid::IClosable},
    {"IBuffer", iid::IBuffer},
    {"IBufferByteAccess", iid::IBufferByteAccess},
    {"IBufferFactory", iid::IBufferFactory},
    {"IBluetoothLEAdvertisementWatcher", iid::IBluetoothLEAdvertisementWatcher},
    {"IBluetoothLEAdvertisementReceivedEventArgs", iid::IBluetoothLEAdvertisementReceivedEventArgs},
    {"IBluetoothLEAdvertisementReceivedEventArgs2", iid::IBluetoothLEAdvertisementReceivedEventArgs2},
    {"IBluetoothLEAdvertisement", iid::IBluetoothLEAdvertisement},
    {"IBluetoothLEDevice", iid::IBluetoothLEDevice},
    {"IBluetoothLEDeviceStatics", iid::IBluetoothLEDeviceStatics},
    {"IBluetoothLEDeviceStatics2", iid::IBluetoothLEDeviceStatics2},
    {"IBluetoothLEDevice3", iid::IBluetoothLEDevice3},
    {"IBluetoothLEDevice4", iid::IBluetoothLEDevice4},
    {"IGattSession", iid::IGattSession},
    {"IGattSessionStatics", iid::IGattSessionStatics},
    {"IGattDeviceService", iid::IGattDeviceService},
    {"IGattDeviceService3", iid::IGattDeviceService3},
    {"IGattDeviceServicesResult", iid::IGattDeviceServicesResult},
    {"IGattCharacteristicsResult", iid::IGattCharacteristicsResult},
    {"IGattCharacteristic", iid::IGattCharacteristic},
    {"IGattValueChangedEventArgs", iid::IGattValueChangedEventArgs},
    {"IBluetoothDeviceStatics2", iid::IBluetoothDeviceStatics2},
    {"IDeviceInformation", iid::IDeviceInformation},
    {"IDeviceInformation2", iid::IDeviceInformation2},
    {"IDeviceInformationStatics", iid::IDeviceInformationStatics},
    {"IDeviceInformationStatics2", iid::IDeviceInformationStatics2},
    {"IDeviceWatcher", iid::IDeviceWatcher},
    {"IDeviceInformationUpdate", iid::IDeviceInformationUpdate},
    {"IDeviceInformationPairing", iid::IDeviceInformationPairing},
    {"IDeviceInformationPairing2", iid::IDeviceInformationPairing2},
    {"IDeviceInformationCustomPairing", iid::IDeviceInformationCustomPairing},
    {"IDevicePairingRequestedEventArgs", iid::IDevicePairingRequestedEventArgs},
    {"IDevicePairingResult", iid::IDevicePairingResult},
    {"IDeviceUnpairingResult", iid::IDeviceUnpairingResult},
    {"ITypedEventHandler", iid::ITypedEventHandler2},
};

}  // namespace tavo
