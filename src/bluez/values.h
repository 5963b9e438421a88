#pragma once
// What BlueZ's D-Bus objects say, in the program's own terms: a Device1's properties as a device
// row, object paths by address, the OTA UUIDs in BlueZ's text form, the ATT MTU as a payload, and
// a D-Bus error's name as an error code. Nothing here talks to the bus.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sdbus-c++/Types.h>

#include "base/error.h"
#include "ble/device.h"

namespace tavo::bluez {

using properties = std::map<std::string, sdbus::Variant>;
using interfaces = std::map<std::string, properties>;
using managedObjects = std::map<sdbus::ObjectPath, interfaces>;

inline constexpr const char* service = "org.bluez";
inline constexpr const char* adapterInterface = "org.bluez.Adapter1";
inline constexpr const char* deviceInterface = "org.bluez.Device1";
inline constexpr const char* gattServiceInterface = "org.bluez.GattService1";
inline constexpr const char* gattCharacteristicInterface = "org.bluez.GattCharacteristic1";
inline constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";
inline constexpr const char* objectManagerInterface = "org.freedesktop.DBus.ObjectManager";

// "/org/bluez/hci0" for "hci0"; the adapter's name must be hciN (a name that could reach any
// other object is refused).
Result<std::string> adapterPath(std::string_view adapter);
// "AA:BB:CC:DD:EE:FF" as BlueZ writes a device's Address; none for anything else.
std::optional<uint64_t> parseAddress(std::string_view text);
// The object BlueZ keeps for the device at this address under the adapter.
std::string devicePath(std::string_view adapterPath, uint64_t address);
// True when `path` is `parent` or an object below it.
bool within(std::string_view path, std::string_view parent);

// BlueZ writes UUIDs in lower case; a peer's may come in upper case.
bool sameUUID(std::string_view a, std::string_view b);
std::string otaServiceText();
std::string otaTXText();
std::string otaRXText();

// A Device1's properties as the row a scan lists (RSSI rssiUnknown when BlueZ holds none); none
// without a readable Address. The OTA mark: its UUIDs list the OTA service.
std::optional<device> deviceRow(const properties& p);
// Folds changed properties into what is known of an object.
void mergeProperties(properties& known, const properties& changed, const std::vector<std::string>& invalidated);
// True when changed properties of a Device1 can only come from an advertisement heard now.
bool advertisementEvidence(const properties& changed);

// The adapter's object among BlueZ's, powered: otherwise what the bench must do about it
// (errc::notFound without the adapter, errc::unreachable while it is off).
Status adapterReady(const managedObjects& objects, const std::string& adapterPath);
// The adapter switched off; `when` says at what ("во время поиска").
Error adapterOffError(const std::string& adapterPath, std::string_view when = "");

// A property of the type asked for; none when it is absent or of another type.
template <class T>
std::optional<T> value(const properties& p, const std::string& name) {
  auto it = p.find(name);
  if (it == p.end() || !it->second.containsValueOfType<T>()) return std::nullopt;
  return it->second.get<T>();
}

// Image bytes one WRITE_DATA frame may carry over a link of this ATT MTU, as the Windows link
// computes it (at most 235); an MTU of 12 or less is refused.
Result<int> payloadOf(int mtu);

// What kind of failure a D-Bus error is, by its name.
errc codeOf(std::string_view dbusErrorName);
// "CALL: MESSAGE (NAME)" with the code of the name.
Error callError(std::string_view call, std::string_view name, std::string_view message);

}  // namespace tavo::bluez
