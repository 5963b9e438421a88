#include "winrt/iid.h"

#include <string>

#include "base/sha.h"

namespace tavo {

std::string classSignature(std::string_view runtimeClass, const guid& defaultIID) {
  return "rc(" + std::string(runtimeClass) + ";{" + defaultIID.String() + "})";
}

guid eventIID(std::string_view senderSignature, std::string_view argumentSignature) {
  // The parameterized-interface namespace 11f47ad5-7b73-42c0-abae-878b1e16adee, big-endian.
  static constexpr uint8_t ns[16] = {0x11, 0xf4, 0x7a, 0xd5, 0x7b, 0x73, 0x42, 0xc0,
                                     0xab, 0xae, 0x87, 0x8b, 0x1e, 0x16, 0xad, 0xee};
  std::string text = "pinterface({" + iid::ITypedEventHandler.String() + "};" + std::string(senderSignature) + ";" +
                     std::string(argumentSignature) + ")";
  std::string input(reinterpret_cast<const char*>(ns), sizeof ns);
  input += text;
  Sha1Digest h = sha1({reinterpret_cast<const uint8_t*>(input.data()), input.size()});
  h[6] = uint8_t((h[6] & 0x0F) | 0x50);
  h[8] = uint8_t((h[8] & 0x3F) | 0x80);
  guid g;
  g.A = uint32_t(h[0]) << 24 | uint32_t(h[1]) << 16 | uint32_t(h[2]) << 8 | h[3];
  g.B = uint16_t(h[4] << 8 | h[5]);
  g.C = uint16_t(h[6] << 8 | h[7]);
  for (int i = 0; i < 8; ++i) g.D[i] = h[8 + i];
  return g;
}

const EventIIDs& eventIIDs() {
  static const EventIIDs ids = [] {
    const std::string watcher = classSignature("Windows.Devices.Enumeration.DeviceWatcher", iid::IDeviceWatcher);
    EventIIDs e;
    e.pairingRequestedIID = eventIID(classSignature("Windows.Devices.Enumeration.DeviceInformationCustomPairing",
                                                    iid::IDeviceInformationCustomPairing),
                                     classSignature("Windows.Devices.Enumeration.DevicePairingRequestedEventArgs",
                                                    iid::IDevicePairingRequestedEventArgs));
    e.watcherAddedIID =
        eventIID(watcher, classSignature("Windows.Devices.Enumeration.DeviceInformation", iid::IDeviceInformation));
    e.watcherUpdatedIID = eventIID(
        watcher, classSignature("Windows.Devices.Enumeration.DeviceInformationUpdate", iid::IDeviceInformationUpdate));
    const std::string advertWatcher =
        classSignature("Windows.Devices.Bluetooth.Advertisement.BluetoothLEAdvertisementWatcher",
                       iid::IBluetoothLEAdvertisementWatcher);
    e.watcherReceivedIID =
        eventIID(advertWatcher,
                 classSignature("Windows.Devices.Bluetooth.Advertisement.BluetoothLEAdvertisementReceivedEventArgs",
                                iid::IBluetoothLEAdvertisementReceivedEventArgs));
    e.watcherStoppedIID = eventIID(
        advertWatcher,
        classSignature("Windows.Devices.Bluetooth.Advertisement.BluetoothLEAdvertisementWatcherStoppedEventArgs",
                       iid::IBluetoothLEAdvertisementWatcherStoppedEventArgs));
    e.valueChangedIID =
        eventIID(classSignature("Windows.Devices.Bluetooth.GenericAttributeProfile.GattCharacteristic",
                                iid::IGattCharacteristic),
                 classSignature("Windows.Devices.Bluetooth.GenericAttributeProfile.GattValueChangedEventArgs",
                                iid::IGattValueChangedEventArgs));
    e.leDeviceEventIID =
        eventIID(classSignature("Windows.Devices.Bluetooth.BluetoothLEDevice", iid::IBluetoothLEDevice),
                 "cinterface(IInspectable)");
    e.sessionStatusIID =
        eventIID(classSignature("Windows.Devices.Bluetooth.GenericAttributeProfile.GattSession", iid::IGattSession),
                 classSignature("Windows.Devices.Bluetooth.GenericAttributeProfile.GattSessionStatusChangedEventArgs",
                                iid::IGattSessionStatusChangedEventArgs));
    return e;
  }();
  return ids;
}

bool eventIIDSelfTest() {
  const EventIIDs& e = eventIIDs();
  return e.watcherReceivedIID == G("90eb4eca-d465-5ea0-a61c-033c8c5ecef2") &&
         e.valueChangedIID == G("c1f420f6-6292-5760-a2c9-9ddf98683cfc");
}

}  // namespace tavo
