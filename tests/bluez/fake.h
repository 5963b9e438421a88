#pragma once
// A BlueZ of the test's own on a private bus: a dbus-daemon of its own, which the program reaches
// as its system bus (DBUS_SYSTEM_BUS_ADDRESS), and the objects bluetoothd would give for one
// adapter and one module (Adapter1, Device1, the OTA service with TX and RX), each call counted,
// each answer and loss made by the test.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sdbus-c++/sdbus-c++.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bluez/values.h"

extern char** environ;

namespace tavo::bluez::test {

using sdbus::Variant;

// A dbus-daemon for the test, ended (by its pid) with the object.
class privateBus {
 public:
  privateBus() {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    char a0[] = "dbus-daemon", a1[] = "--session", a2[] = "--nofork", a3[] = "--nopidfile", a4[] = "--print-address=1";
    char* argv[] = {a0, a1, a2, a3, a4, nullptr};
    if (posix_spawnp(&pid_, "dbus-daemon", &fa, nullptr, argv, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    char buf[512];
    ssize_t n = 0;
    for (ssize_t got; n < ssize_t(sizeof buf - 1) && (got = read(out[0], buf + n, sizeof buf - 1 - n)) > 0;) {
      n += got;
      if (buf[n - 1] == '\n') break;
    }
    close(out[0]);
    address_.assign(buf, size_t(std::max<ssize_t>(n, 0)));
    while (!address_.empty() && address_.back() == '\n') address_.pop_back();
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~privateBus() {
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool up() const { return pid_ > 0 && !address_.empty(); }

 private:
  pid_t pid_ = 0;
  std::string address_;
};

inline constexpr const char* adapter = "/org/bluez/hci0";
inline constexpr const char* dev = "/org/bluez/hci0/dev_C8_47_8C_1A_2B_3C";
inline constexpr const char* svc = "/org/bluez/hci0/dev_C8_47_8C_1A_2B_3C/service0010";
inline constexpr const char* tx = "/org/bluez/hci0/dev_C8_47_8C_1A_2B_3C/service0010/char0011";
inline constexpr const char* rx = "/org/bluez/hci0/dev_C8_47_8C_1A_2B_3C/service0010/char0013";
inline constexpr uint64_t moduleAddress = 0xC8478C1A2B3C;

// What the fake is built with.
struct fakeSetup {
  bool powered = true;
  bool otaService = true;
  bool heardOnDiscovery = false;  // StartDiscovery brings a new device (InterfacesAdded)
  std::string txFlag = "write-without-response";
  uint16_t mtu = 247;
};

class fakeBlueZ {
 public:
  explicit fakeBlueZ(fakeSetup s = {}) : s_(s) {
    conn_ = sdbus::createSystemBusConnection();  // the private bus, by DBUS_SYSTEM_BUS_ADDRESS
    conn_->requestName("org.bluez");
    conn_->addObjectManager("/", sdbus::floating_slot);
    build();
    conn_->enterEventLoopAsync();
  }
  ~fakeBlueZ() { conn_->leaveEventLoop(); }

  // The module's answer to a TX write (none: it stays silent).
  std::function<std::optional<std::vector<uint8_t>>(const std::vector<uint8_t>&)> answer =
      [](const std::vector<uint8_t>& f) { return std::optional<std::vector<uint8_t>>(f); };

  void notify(std::vector<uint8_t> v) {
    {
      std::lock_guard lk(mu_);
      value_ = std::move(v);
    }
    rx_->emitPropertiesChangedSignal(gattCharacteristicInterface, {"Value"});
  }
  void disconnect() {
    {
      std::lock_guard lk(mu_);
      connected_ = false;
    }
    device_->emitPropertiesChangedSignal(deviceInterface, {"Connected"});
  }
  void removeService() { service_->emitInterfacesRemovedSignal({gattServiceInterface}); }

  std::atomic<int> connects{0}, disconnects{0}, startNotify{0}, stopNotify{0}, writes{0}, discoveries{0};
  std::string lastWriteType() {
    std::lock_guard lk(mu_);
    return writeType_;
  }

 private:
  void build() {
    adapter_ = sdbus::createObject(*conn_, adapter);
    adapter_->registerProperty("Powered").onInterface(adapterInterface).withGetter([this] { return s_.powered; });
    adapter_->registerMethod("SetDiscoveryFilter").onInterface(adapterInterface).implementedAs([](const properties&) {
    });
    adapter_->registerMethod("StartDiscovery").onInterface(adapterInterface).implementedAs([this] {
      ++discoveries;
      if (!s_.heardOnDiscovery || heard_) return;
      // A scanner BlueZ had not heard before, advertising the OTA service.
      heard_ = sdbus::createObject(*conn_, "/org/bluez/hci0/dev_C8_47_8C_1A_2B_3D");
      heard_->registerProperty("Address").onInterface(deviceInterface).withGetter([] {
        return std::string("C8:47:8C:1A:2B:3D");
      });
      heard_->registerProperty("AddressType").onInterface(deviceInterface).withGetter([] {
        return std::string("random");
      });
      heard_->registerProperty("Name").onInterface(deviceInterface).withGetter([] { return std::string("TAVO S"); });
      heard_->registerProperty("RSSI").onInterface(deviceInterface).withGetter([] { return int16_t(-61); });
      heard_->registerProperty("UUIDs").onInterface(deviceInterface).withGetter([] {
        return std::vector<std::string>{otaServiceText()};
      });
      heard_->finishRegistration();
      heard_->emitInterfacesAddedSignal();
    });
    adapter_->registerMethod("StopDiscovery").onInterface(adapterInterface).implementedAs([] {});
    adapter_->registerMethod("RemoveDevice").onInterface(adapterInterface).implementedAs([](const sdbus::ObjectPath&) {
    });
    adapter_->finishRegistration();

    device_ = sdbus::createObject(*conn_, dev);
    device_->registerProperty("Address").onInterface(deviceInterface).withGetter([] {
      return std::string("C8:47:8C:1A:2B:3C");
    });
    device_->registerProperty("Name").onInterface(deviceInterface).withGetter([] { return std::string("TAVO S"); });
    device_->registerProperty("Connected").onInterface(deviceInterface).withGetter([this] {
      std::lock_guard lk(mu_);
      return connected_;
    });
    device_->registerProperty("ServicesResolved").onInterface(deviceInterface).withGetter([this] {
      std::lock_guard lk(mu_);
      return connected_;
    });
    device_->registerMethod("Connect").onInterface(deviceInterface).implementedAs([this] {
      ++connects;
      {
        std::lock_guard lk(mu_);
        connected_ = true;
      }
      device_->emitPropertiesChangedSignal(deviceInterface, {"Connected", "ServicesResolved"});
    });
    device_->registerMethod("Disconnect").onInterface(deviceInterface).implementedAs([this] {
      ++disconnects;
      disconnect();
    });
    device_->finishRegistration();

    service_ = sdbus::createObject(*conn_, svc);
    service_->registerProperty("UUID").onInterface(gattServiceInterface).withGetter([this] {
      return s_.otaService ? otaServiceText() : std::string("0000180a-0000-1000-8000-00805f9b34fb");
    });
    service_->finishRegistration();

    tx_ = sdbus::createObject(*conn_, tx);
    tx_->registerProperty("UUID").onInterface(gattCharacteristicInterface).withGetter([] { return otaTXText(); });
    tx_->registerProperty("Service").onInterface(gattCharacteristicInterface).withGetter([] {
      return sdbus::ObjectPath(svc);
    });
    tx_->registerProperty("Flags").onInterface(gattCharacteristicInterface).withGetter([this] {
      return std::vector<std::string>{s_.txFlag};
    });
    tx_->registerMethod("WriteValue")
        .onInterface(gattCharacteristicInterface)
        .withInputParamNames("value", "options")
        .implementedAs([this](const std::vector<uint8_t>& v, const properties& o) {
          ++writes;
          {
            std::lock_guard lk(mu_);
            writeType_ = value<std::string>(o, "type").value_or("");
          }
          if (std::optional<std::vector<uint8_t>> a = answer(v)) notify(*a);
        });
    tx_->finishRegistration();

    rx_ = sdbus::createObject(*conn_, rx);
    rx_->registerProperty("UUID").onInterface(gattCharacteristicInterface).withGetter([] { return otaRXText(); });
    rx_->registerProperty("Service").onInterface(gattCharacteristicInterface).withGetter([] {
      return sdbus::ObjectPath(svc);
    });
    rx_->registerProperty("Flags").onInterface(gattCharacteristicInterface).withGetter([] {
      return std::vector<std::string>{"notify"};
    });
    rx_->registerProperty("MTU").onInterface(gattCharacteristicInterface).withGetter([this] { return s_.mtu; });
    rx_->registerProperty("Value").onInterface(gattCharacteristicInterface).withGetter([this] {
      std::lock_guard lk(mu_);
      return value_;
    });
    rx_->registerMethod("StartNotify").onInterface(gattCharacteristicInterface).implementedAs([this] {
      ++startNotify;
    });
    rx_->registerMethod("StopNotify").onInterface(gattCharacteristicInterface).implementedAs([this] { ++stopNotify; });
    rx_->finishRegistration();
  }

  fakeSetup s_;
  std::unique_ptr<sdbus::IConnection> conn_;
  std::unique_ptr<sdbus::IObject> adapter_, device_, service_, tx_, rx_, heard_;
  std::mutex mu_;
  bool connected_ = false;
  std::vector<uint8_t> value_;
  std::string writeType_;
};

}  // namespace tavo::bluez::test
