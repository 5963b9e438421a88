#include "bluez/scan.h"

#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "ble/table.h"
#include "bluez/bus.h"

namespace tavo::bluez {
namespace {

// Shared by the scan and its handlers on the bus's loop thread.
struct scanState {
  std::mutex mu;
  std::map<std::string, properties> known;  // Device1 properties by object path
  std::set<std::string> heard;              // devices an advertisement of this scan came from
  int added = 0;
  int changed = 0;
  int refused = 0;  // new devices past the table's cap
  std::optional<Error> stopped;
};

void hear(scanState& st, const std::string& path) {
  if (st.heard.contains(path)) return;
  if (st.heard.size() >= maxScanDevices) {
    ++st.refused;
    return;
  }
  st.heard.insert(path);
}

}  // namespace

scanResult scanBlueZ(const std::string& adapter, Duration duration, const LogSink& log,
                     const std::function<bool()>& stop) {
  Result<std::string> ap = adapterPath(adapter);
  if (!ap) return {{}, ap.error()};
  const std::string adapterObject = *ap;
  Result<std::unique_ptr<bus>> opened = bus::open();
  if (!opened) return {{}, opened.error()};
  bus& b = **opened;
  auto st = std::make_shared<scanState>();

  Status matched = b.match(interfacesAddedRule(), [st, adapterObject](sdbus::Message& m) {
    sdbus::ObjectPath path;
    interfaces added;
    m >> path >> added;
    auto dev = added.find(deviceInterface);
    if (dev == added.end() || !within(path, adapterObject)) return;
    std::lock_guard lk(st->mu);
    ++st->added;
    mergeProperties(st->known[path], dev->second, {});
    hear(*st, path);
  });
  if (matched)
    matched = b.match(propertiesChangedUnder(adapterObject), [st, adapterObject](sdbus::Message& m) {
      const std::string path = m.getPath();
      changedProperties c = readChanged(m);
      std::lock_guard lk(st->mu);
      if (path == adapterObject && c.interface == adapterInterface) {
        if (value<bool>(c.changed, "Powered") == false && !st->stopped)
          st->stopped = adapterOffError(adapterObject, "во время поиска");
        return;
      }
      if (c.interface != deviceInterface) return;
      ++st->changed;
      mergeProperties(st->known[path], c.changed, c.invalidated);
      if (advertisementEvidence(c.changed)) hear(*st, path);
    });
  if (matched)
    matched = b.match(interfacesRemovedRule(), [st, adapterObject](sdbus::Message& m) {
      sdbus::ObjectPath path;
      std::vector<std::string> gone;
      m >> path >> gone;
      if (path != adapterObject) return;
      std::lock_guard lk(st->mu);
      if (!st->stopped) st->stopped = makeError(errc::unreachable, "адаптер Bluetooth " + adapterObject + " удалён");
    });
  if (matched)
    matched = b.match(bluetoothdGoneRule(), [st](sdbus::Message&) {
      std::lock_guard lk(st->mu);
      if (!st->stopped) st->stopped = makeError(errc::unreachable, "bluetoothd завершил работу во время поиска");
    });
  if (matched) matched = b.start();
  if (!matched) return {{}, matched.error()};

  Result<managedObjects> objects = b.objects(log);
  if (!objects) return {{}, objects.error()};
  if (Status ready = adapterReady(*objects, adapterObject); !ready) return {{}, ready.error()};
  {
    std::lock_guard lk(st->mu);
    for (const auto& [path, ifaces] : *objects) {
      auto dev = ifaces.find(deviceInterface);
      if (dev == ifaces.end() || !within(path, adapterObject)) continue;
      properties& p = st->known[path];
      for (const auto& [name, v] : dev->second) p.try_emplace(name, v);
      // An RSSI at the start comes from a discovery that runs now (another program's): BlueZ
      // drops it when discovery stops.
      if (dev->second.contains("RSSI")) hear(*st, path);
    }
  }

  const auto a = [&]() -> sdbus::IProxy& { return b.proxy(adapterObject); };
  const properties filter{{"Transport", sdbus::Variant(std::string("le"))}};
  if (Status s =
          b.timed(log, "Adapter1.SetDiscoveryFilter (Transport=le)",
                  [&] { a().callMethod("SetDiscoveryFilter").onInterface(adapterInterface).withArguments(filter); });
      !s)
    return {{}, s.error()};
  if (Status s = b.timed(log, "Adapter1.StartDiscovery",
                         [&] { a().callMethod("StartDiscovery").onInterface(adapterInterface); });
      !s)
    return {{}, s.error()};

  std::optional<Error> noted;
  const TimePoint deadline = clock().now() + duration;
  while (clock().now() < deadline) {
    clock().sleepFor(std::min<Duration>(100ms, deadline - clock().now()));
    if (stop && stop()) {
      noted = makeError(errc::cancelled, "поиск BLE прерван");
      break;
    }
    std::lock_guard lk(st->mu);
    if (st->stopped) {
      noted = st->stopped;
      break;
    }
  }
  if (Status s = b.timed(log, "Adapter1.StopDiscovery",
                         [&] { a().callMethod("StopDiscovery").onInterface(adapterInterface); });
      !s && !noted)
    noted = s.error();
  b.stop();

  std::vector<device> rows;
  std::lock_guard lk(st->mu);
  for (const std::string& path : st->heard)
    if (std::optional<device> d = deviceRow(st->known[path])) rows.push_back(*d);
  log(fmt("BlueZ: InterfacesAdded=%d; PropertiesChanged=%d; unique devices=%d", st->added, st->changed, rows.size()));
  if (st->refused > 0)
    log(fmt("BlueZ: таблица BLE заполнена (%d устройств); новых устройств не принято: %d", maxScanDevices,
            st->refused));
  sortDevices(rows);
  return {std::move(rows), std::move(noted)};
}

}  // namespace tavo::bluez
