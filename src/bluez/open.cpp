#include <algorithm>

#include "base/format.h"
#include "bluez/link.h"

namespace tavo::bluez {
namespace {

// The Windows link's limits, where BlueZ has the same step: the device lookup, the connection,
// the service discovery and the notification subscription.
constexpr Duration lookupLimit = 20s;
constexpr Duration connectLimit = 30s;
constexpr Duration resolveLimit = 25s;
constexpr Duration notifyLimit = 15s;
constexpr Duration callLimit = 10s;

std::string flagsText(const std::vector<std::string>& flags) {
  std::string out = "[";
  for (const std::string& f : flags) out += (out.size() > 1 ? " " : "") + f;
  return out + "]";
}

bool hasFlag(const std::vector<std::string>& flags, std::string_view f) {
  return std::ranges::find(flags, f) != flags.end();
}

// Runs on the loop thread: a device's and its characteristics' property changes.
void onChanged(linkState& st, const LogSink& eventLog, sdbus::Message& m) {
  const std::string path = m.getPath();
  changedProperties c = readChanged(m);
  bool lostNow = false;
  std::optional<frameBytes> payload;
  {
    std::lock_guard lk(st.w.mu);
    if (path == st.device && c.interface == deviceInterface) {
      if (std::optional<bool> up = value<bool>(c.changed, "Connected")) {
        if (*up) st.connected = true;
        else lostNow = !std::exchange(st.lost, true) && st.connected;
      }
      if (std::optional<bool> r = value<bool>(c.changed, "ServicesResolved")) st.servicesResolved = *r;
    } else if (c.interface == gattCharacteristicInterface) {
      if (std::optional<uint16_t> mtu = value<uint16_t>(c.changed, "MTU")) st.mtu = *mtu;
      if (path == st.rx) payload = value<std::vector<uint8_t>>(c.changed, "Value");
    }
  }
  clock().wake(st.w);
  if (payload) st.inbox->putPayload(std::move(*payload));
  if (lostNow) {
    if (eventLog) eventLog("BlueZ: Device1.Connected=false");
    st.inbox->putError(makeError(errc::linkLost, std::string(linkLostText)));
  }
}

// Runs on the loop thread: an object of the link removed, or bluetoothd gone.
void onGone(linkState& st, const LogSink& eventLog, const std::string& what) {
  bool lostNow = false;
  {
    std::lock_guard lk(st.w.mu);
    st.present = st.present && what != "device";
    lostNow = !std::exchange(st.lost, true) && st.connected;
  }
  clock().wake(st.w);
  if (!lostNow) return;
  if (eventLog) eventLog("BlueZ: " + what);
  st.inbox->putError(makeError(errc::linkLost, std::string(linkLostText)));
}

}  // namespace

Status bluezConn::listen(const std::string& adapterPath, uint64_t address) {
  Result<std::unique_ptr<bus>> opened = bus::open();
  if (!opened) return fail(opened.error());
  bus_ = std::move(*opened);
  const std::string dev = devicePath(adapterPath, address);
  st_->device = dev;
  std::shared_ptr<linkState> st = st_;
  const LogSink eventLog = eventLog_;
  Status s =
      bus_->match(propertiesChangedUnder(dev), [st, eventLog](sdbus::Message& m) { onChanged(*st, eventLog, m); });
  if (s)
    s = bus_->match(interfacesAddedRule(), [st](sdbus::Message& m) {
      sdbus::ObjectPath path;
      m >> path;
      {
        std::lock_guard lk(st->w.mu);
        if (path != st->device) return;
        st->present = true;
      }
      clock().wake(st->w);
    });
  if (s)
    s = bus_->match(interfacesRemovedRule(), [st, eventLog](sdbus::Message& m) {
      sdbus::ObjectPath path;
      std::vector<std::string> gone;
      m >> path >> gone;
      std::string what;
      {
        std::lock_guard lk(st->w.mu);
        if (path == st->device) what = "device";
        else if (!st->service.empty() && (path == st->service || path == st->tx || path == st->rx)) what = path;
      }
      if (what == "device") onGone(*st, eventLog, "устройство удалено из BlueZ (InterfacesRemoved)");
      else if (!what.empty()) onGone(*st, eventLog, "объект OTA удалён из BlueZ: " + what);
    });
  if (s)
    s = bus_->match(bluetoothdGoneRule(), [st, eventLog](sdbus::Message& m) {
      std::string name, before, after;
      m >> name >> before >> after;
      if (after.empty()) onGone(*st, eventLog, "bluetoothd завершил работу");
    });
  if (s) s = bus_->start();
  return s;
}

Status bluezConn::findDevice(const std::string& adapterPath, const device& target) {
  Result<managedObjects> objects = bus_->objects(log_);
  if (!objects) return fail(objects.error());
  if (Status ready = adapterReady(*objects, adapterPath); !ready) return ready;
  const std::string dev = st_->device;
  auto it = objects->find(sdbus::ObjectPath(dev));
  bool present = it != objects->end() && it->second.contains(deviceInterface);
  if (present) {
    const properties& p = it->second.at(deviceInterface);
    const bool connected = value<bool>(p, "Connected").value_or(false);
    if (std::optional<std::string> name = value<std::string>(p, "Name"); name && facts_)
      facts_(linkName{.name = *name, .source = linkSource::bluez});
    if (uncached_ && !connected && !value<bool>(p, "Paired").value_or(false)) {
      // BlueZ keeps the GATT database it read while it keeps the device: a fresh object reads it anew.
      log_("BlueZ: Uncached: устройство удаляется из BlueZ, чтобы прочитать GATT заново");
      const auto a = [&]() -> sdbus::IProxy& { return bus_->proxy(adapterPath); };
      if (Status s = bus_->timed(log_, "Adapter1.RemoveDevice",
                                 [&] {
                                   a().callMethod("RemoveDevice")
                                       .onInterface(adapterInterface)
                                       .withTimeout(callLimit)
                                       .withArguments(sdbus::ObjectPath(dev));
                                 });
          !s)
        return s;
      present = false;
    } else {
      std::lock_guard lk(st_->w.mu);
      st_->connected = connected;
      st_->servicesResolved = value<bool>(p, "ServicesResolved").value_or(false);
    }
  }
  {
    std::lock_guard lk(st_->w.mu);
    st_->present = present;
  }
  if (present) return ok();

  // BlueZ connects only to a device it has heard: listen for it as a scan would.
  log_(fmt("BlueZ: устройство %s не известно BlueZ: поиск (до %s)", target.MAC(), lookupLimit));
  const auto a = [&]() -> sdbus::IProxy& { return bus_->proxy(adapterPath); };
  const properties filter{{"Transport", sdbus::Variant(std::string("le"))}};
  if (Status s = bus_->timed(log_, "Adapter1.SetDiscoveryFilter (Transport=le)",
                             [&] {
                               a().callMethod("SetDiscoveryFilter")
                                   .onInterface(adapterInterface)
                                   .withTimeout(callLimit)
                                   .withArguments(filter);
                             });
      !s)
    return s;
  if (Status s =
          bus_->timed(log_, "Adapter1.StartDiscovery",
                      [&] { a().callMethod("StartDiscovery").onInterface(adapterInterface).withTimeout(callLimit); });
      !s)
    return s;
  bool found = false;
  {
    std::unique_lock lk(st_->w.mu);
    found = clock().waitUntil(st_->w, lk, clock().now() + lookupLimit, [&] { return st_->present; });
  }
  (void)bus_->timed(log_, "Adapter1.StopDiscovery",
                    [&] { a().callMethod("StopDiscovery").onInterface(adapterInterface).withTimeout(callLimit); });
  if (!found)
    return failf(errc::notFound, "устройство не найдено; повторите поиск (BlueZ не услышал %s за %s)", target.MAC(),
                 lookupLimit);
  return ok();
}

Status bluezConn::connect() {
  {
    std::lock_guard lk(st_->w.mu);
    if (st_->connected) {
      log_("BlueZ: Device1 уже подключено");
      return ok();
    }
  }
  const auto d = [&]() -> sdbus::IProxy& { return bus_->proxy(st_->device); };
  Status s = bus_->timed(log_, "Device1.Connect",
                         [&] { d().callMethod("Connect").onInterface(deviceInterface).withTimeout(connectLimit); });
  if (!s) {
    // BlueZ's own failures of a connection (page timeout, aborted) all mean: the module did not answer.
    const errc code =
        s.error().code == errc::platform || s.error().code == errc::timedOut ? errc::unreachable : s.error().code;
    return fail(withCode(s.error(), code));
  }
  std::unique_lock lk(st_->w.mu);
  st_->connected = true;
  st_->lost = false;
  return ok();
}

Status bluezConn::findService() {
  log_("BlueZ: ожидание ServicesResolved");
  {
    std::unique_lock lk(st_->w.mu);
    const bool resolved =
        clock().waitUntil(st_->w, lk, clock().now() + resolveLimit, [&] { return st_->servicesResolved || st_->lost; });
    if (st_->lost) return fail(errc::linkLost, std::string(linkLostText) + " (до ServicesResolved)");
    if (!resolved) {
      lk.unlock();
      // The signal may have gone before the match saw it: BlueZ's own word.
      bool now = false;
      (void)bus_->call("Device1.ServicesResolved", [&] {
        now = bus_->proxy(st_->device).getProperty("ServicesResolved").onInterface(deviceInterface).get<bool>();
      });
      if (!now) return failf(errc::timedOut, "поиск OTA service: BlueZ не разрешил сервисы GATT за %s", resolveLimit);
    }
  }
  log_("BlueZ: ServicesResolved");
  Result<managedObjects> objects = bus_->objects(log_);
  if (!objects) return failf("поиск OTA service: %w", objects.error());
  const std::string dev = st_->device, ota = otaServiceText();
  int services = 0;
  std::string found;
  for (const auto& [path, ifaces] : *objects) {
    auto svc = ifaces.find(gattServiceInterface);
    if (svc == ifaces.end() || !within(path, dev)) continue;
    ++services;
    if (!sameUUID(value<std::string>(svc->second, "UUID").value_or(""), ota)) continue;
    if (!found.empty()) return fail("дублирующий OTA service");
    found = path;
  }
  log_(fmt("BlueZ: GATT services=%d", services));
  if (found.empty()) return failf(errc::notFound, "OTA service %s не найден (всего GATT services: %d)", ota, services);
  log_(fmt("BlueZ: OTA service %s found (%s)", ota, found));

  std::string tx, rx;
  std::vector<std::string> txFlags, rxFlags;
  int characteristics = 0;
  for (const auto& [path, ifaces] : *objects) {
    auto chr = ifaces.find(gattCharacteristicInterface);
    if (chr == ifaces.end() || value<sdbus::ObjectPath>(chr->second, "Service") != sdbus::ObjectPath(found)) continue;
    ++characteristics;
    const std::string uuid = value<std::string>(chr->second, "UUID").value_or("");
    log_(fmt("BlueZ: characteristic UUID=%s", uuid));
    const std::vector<std::string> flags =
        value<std::vector<std::string>>(chr->second, "Flags").value_or(std::vector<std::string>{});
    if (sameUUID(uuid, otaTXText())) {
      if (!tx.empty()) return fail("дублирующий OTA TX");
      tx = path, txFlags = flags;
    } else if (sameUUID(uuid, otaRXText())) {
      if (!rx.empty()) return fail("дублирующий OTA RX");
      rx = path, rxFlags = flags;
    }
  }
  log_(fmt("BlueZ: GATT characteristics=%d", characteristics));
  if (tx.empty() || rx.empty()) return fail(errc::notFound, "не найдены OTA TX/RX характеристики");
  log_(fmt("BlueZ: OTA TX/RX flags %s / %s", flagsText(txFlags), flagsText(rxFlags)));
  if (!hasFlag(txFlags, "write-without-response") || !hasFlag(rxFlags, "notify"))
    return failf("OTA TX/RX flags: %s / %s; требуются write-without-response и notify", flagsText(txFlags),
                 flagsText(rxFlags));
  std::lock_guard lk(st_->w.mu);
  st_->service = found;
  st_->tx = tx;
  st_->rx = rx;
  return ok();
}

Status bluezConn::subscribe() {
  std::string rx;
  {
    std::lock_guard lk(st_->w.mu);
    rx = st_->rx;
  }
  const auto r = [&]() -> sdbus::IProxy& { return bus_->proxy(rx); };
  Status s = bus_->timed(log_, "GattCharacteristic1.StartNotify", [&] {
    r().callMethod("StartNotify").onInterface(gattCharacteristicInterface).withTimeout(notifyLimit);
  });
  if (!s) return failf("подписка NOTIFY: %w", callFailed("StartNotify", s.error()));
  subscribed_ = true;
  log_("BlueZ: получение ATT MTU");
  uint16_t mtu = 0;
  if (Status got =
          bus_->timed(log_, "GattCharacteristic1.MTU",
                      [&] { mtu = r().getProperty("MTU").onInterface(gattCharacteristicInterface).get<uint16_t>(); });
      !got)
    return got;
  std::lock_guard lk(st_->w.mu);
  // A change reported meanwhile is newer than what the read returned.
  if (st_->mtu == 0) st_->mtu = mtu;
  return ok();
}

Result<std::unique_ptr<bluezConn>> openBlueZ(const std::string& adapter, const device& target, linkOptions o,
                                             const LogSink& log, const LogSink& eventLog) {
  std::unique_ptr<bluezConn> c(new bluezConn(o.verbose, o.uncached, log, eventLog, o.facts));
  auto steps = [&]() -> Status {
    Result<std::string> ap = adapterPath(adapter);
    if (!ap) return fail(ap.error());
    log(fmt("BlueZ: адаптер %s; устройство %s", adapter, target.MAC()));
    if (Status s = c->listen(*ap, target.Address); !s) return s;
    if (Status s = c->findDevice(*ap, target); !s) return s;
    if (Status s = c->connect(); !s) return s;
    if (Status s = c->findService(); !s) return s;
    if (Status s = c->subscribe(); !s) return s;
    if (Result<int> p = c->Payload(); !p) return fail(p.error());
    return ok();
  };
  if (Status s = steps(); !s) {
    log("BlueZ: ошибка инициализации: " + s.error().text);
    if (o.closeFailed) o.closeFailed(std::move(c));
    else c->Close(log, nullptr);
    return fail(s.error());
  }
  return c;
}

}  // namespace tavo::bluez
