#include "bluez/values.h"

#include <algorithm>
#include <array>

#include "base/format.h"
#include "ota/update.h"
#include "winrt/iid.h"

namespace tavo::bluez {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Result<std::string> adapterPath(std::string_view adapter) {
  const bool named = adapter.size() > 3 && adapter.size() <= 6 && adapter.starts_with("hci") &&
                     std::all_of(adapter.begin() + 3, adapter.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!named) return failf(errc::invalidInput, "invalid Bluetooth adapter: %s (hci0, hci1, ...)", adapter);
  return "/org/bluez/" + std::string(adapter);
}

std::optional<uint64_t> parseAddress(std::string_view text) {
  if (text.size() != 17) return std::nullopt;
  uint64_t v = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i % 3 == 2) {
      if (text[i] != ':') return std::nullopt;
      continue;
    }
    const int d = hexDigit(text[i]);
    if (d < 0) return std::nullopt;
    v = v << 4 | uint64_t(d);
  }
  return v;
}

std::string devicePath(std::string_view adapterPath, uint64_t address) {
  auto b = [address](int i) { return unsigned((address >> (8 * i)) & 0xFF); };
  return std::string(adapterPath) + fmt("/dev_%02X_%02X_%02X_%02X_%02X_%02X", b(5), b(4), b(3), b(2), b(1), b(0));
}

bool within(std::string_view path, std::string_view parent) {
  return path == parent || (path.size() > parent.size() && path.starts_with(parent) && path[parent.size()] == '/');
}

bool sameUUID(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string otaServiceText() { return otaServiceUUID.String(); }
std::string otaTXText() { return otaTXUUID.String(); }
std::string otaRXText() { return otaRXUUID.String(); }

std::optional<device> deviceRow(const properties& p) {
  const std::optional<std::string> address = value<std::string>(p, "Address");
  if (!address) return std::nullopt;
  const std::optional<uint64_t> a = parseAddress(*address);
  if (!a || *a == 0) return std::nullopt;
  device d{.Address = *a};
  d.Name = value<std::string>(p, "Name").value_or("");
  d.RSSI = value<int16_t>(p, "RSSI").value_or(rssiUnknown);
  const std::optional<std::string> type = value<std::string>(p, "AddressType");
  d.AddressType = type == "public" ? addressPublic : type == "random" ? addressRandom : addressUnspecified;
  const std::string ota = otaServiceText();
  if (std::optional<std::vector<std::string>> uuids = value<std::vector<std::string>>(p, "UUIDs"))
    d.OTA = std::ranges::any_of(*uuids, [&](const std::string& u) { return sameUUID(u, ota); });
  return d;
}

void mergeProperties(properties& known, const properties& changed, const std::vector<std::string>& invalidated) {
  for (const auto& [name, v] : changed) known[name] = v;
  for (const std::string& name : invalidated) known.erase(name);
}

bool advertisementEvidence(const properties& changed) {
  // BlueZ drops RSSI when discovery stops and sets it again from the next advertisement; the data
  // of an advertisement come only from one.
  for (const char* name : {"RSSI", "TxPower", "ManufacturerData", "ServiceData", "AdvertisingFlags", "AdvertisingData"})
    if (changed.contains(name)) return true;
  return false;
}

namespace {
std::string adapterName(const std::string& path) { return path.substr(path.rfind('/') + 1); }
}  // namespace

Status adapterReady(const managedObjects& objects, const std::string& adapterPath) {
  auto it = objects.find(sdbus::ObjectPath(adapterPath));
  if (it == objects.end() || !it->second.contains(adapterInterface))
    return failf(errc::notFound, "адаптер Bluetooth %s не найден (bluetoothctl list)", adapterName(adapterPath));
  if (value<bool>(it->second.at(adapterInterface), "Powered") != true) return fail(adapterOffError(adapterPath));
  return ok();
}

Error adapterOffError(const std::string& adapterPath, std::string_view when) {
  return errorf(errc::unreachable,
                "адаптер Bluetooth %s выключен%s%s: включите его (bluetoothctl power on) и повторите",
                adapterName(adapterPath), when.empty() ? "" : " ", when);
}

Result<int> payloadOf(int mtu) {
  const int payload = std::min(mtu - 12, otaMaxPayload);
  if (payload <= 0) return failf(errc::invalidInput, "недопустимый ATT MTU %d", mtu);
  return payload;
}

errc codeOf(std::string_view name) {
  struct entry {
    std::string_view name;
    errc code;
  };
  static constexpr std::array<entry, 19> table{{
      {"org.bluez.Error.NotConnected", errc::linkLost},
      {"org.bluez.Error.NotReady", errc::unreachable},
      {"org.bluez.Error.NotAvailable", errc::unreachable},
      {"org.bluez.Error.DoesNotExist", errc::notFound},
      {"org.bluez.Error.NotFound", errc::notFound},
      {"org.bluez.Error.NotPermitted", errc::accessDenied},
      {"org.bluez.Error.NotAuthorized", errc::accessDenied},
      {"org.bluez.Error.AuthenticationFailed", errc::accessDenied},
      {"org.bluez.Error.InvalidArguments", errc::invalidInput},
      {"org.bluez.Error.InvalidValueLength", errc::invalidInput},
      {"org.bluez.Error.InvalidOffset", errc::invalidInput},
      {"org.freedesktop.DBus.Error.AccessDenied", errc::accessDenied},
      {"org.freedesktop.DBus.Error.ServiceUnknown", errc::unreachable},
      {"org.freedesktop.DBus.Error.NameHasNoOwner", errc::unreachable},
      {"org.freedesktop.DBus.Error.UnknownObject", errc::notFound},
      {"org.freedesktop.DBus.Error.UnknownMethod", errc::notFound},
      {"org.freedesktop.DBus.Error.NoReply", errc::timedOut},
      {"org.freedesktop.DBus.Error.Timeout", errc::timedOut},
      {"org.freedesktop.DBus.Error.TimedOut", errc::timedOut},
  }};
  for (const entry& e : table)
    if (e.name == name) return e.code;
  return errc::platform;
}

Error callError(std::string_view call, std::string_view name, std::string_view message) {
  if (message.empty()) return errorf(codeOf(name), "%s: %s", call, name);
  return errorf(codeOf(name), "%s: %s (%s)", call, message, name);
}

}  // namespace tavo::bluez
