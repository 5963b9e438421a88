#include "bluez/bus.h"

#include <sdbus-c++/sdbus-c++.h>

namespace tavo::bluez {

Result<std::unique_ptr<bus>> bus::open() {
  std::unique_ptr<bus> b(new bus());
  try {
    b->conn_ = sdbus::createSystemBusConnection();
  } catch (const sdbus::Error& e) {
    return failf(errc::unreachable, "системная шина D-Bus недоступна: %s (%s)", e.getMessage(), e.getName());
  }
  return b;
}

bus::~bus() {
  stop();
  // The proxies and matches go before the connection they use.
  proxies_.clear();
  slots_.clear();
}

Status bus::match(const std::string& rule, std::function<void(sdbus::Message&)> handler) {
  if (started_) return fail(errc::platform, "D-Bus: match after the loop started");
  return call("AddMatch", [&] {
    slots_.push_back(conn_->addMatch(rule, [handler = std::move(handler)](sdbus::Message& m) {
      // A message that does not read as its signal says is BlueZ's bug, not a reason to end the loop.
      try {
        handler(m);
      } catch (const std::exception&) {
      }
    }));
  });
}

Status bus::start() {
  if (started_) return ok();
  Status s = call("enterEventLoopAsync", [&] { conn_->enterEventLoopAsync(); });
  if (s) started_ = true;
  return s;
}

void bus::stop() {
  if (!started_ || stopped_) return;
  stopped_ = true;
  try {
    conn_->leaveEventLoop();
  } catch (const std::exception&) {
  }
}

sdbus::IProxy& bus::proxy(const std::string& path) {
  std::lock_guard lk(mu_);
  auto& p = proxies_[path];
  if (!p) p = sdbus::createProxy(*conn_, service, path);
  return *p;
}

Result<managedObjects> bus::objects(const LogSink& log) {
  managedObjects o;
  Status s = timed(log, "ObjectManager.GetManagedObjects", [&] {
    proxy("/").callMethod("GetManagedObjects").onInterface(objectManagerInterface).storeResultsTo(o);
  });
  if (!s) return fail(s.error());
  return o;
}

std::string propertiesChangedUnder(const std::string& path) {
  return "type='signal',sender='org.bluez',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
         "path_namespace='" +
         path + "'";
}

std::string interfacesAddedRule() {
  return "type='signal',sender='org.bluez',interface='org.freedesktop.DBus.ObjectManager',member='InterfacesAdded'";
}

std::string interfacesRemovedRule() {
  return "type='signal',sender='org.bluez',interface='org.freedesktop.DBus.ObjectManager',member='InterfacesRemoved'";
}

std::string bluetoothdGoneRule() {
  return "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged',"
         "arg0='org.bluez'";
}

changedProperties readChanged(sdbus::Message& m) {
  changedProperties c;
  m >> c.interface >> c.changed >> c.invalidated;
  return c;
}

}  // namespace tavo::bluez
