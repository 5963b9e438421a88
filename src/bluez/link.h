#pragma once
// The GATT link to the module's OTA service over BlueZ: the OTA transport on Linux, opened as the
// Windows link is (the device, the OTA service and its TX and RX characteristics by their UUIDs,
// notifications on RX) and torn down within bounds.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"
#include "base/sinks.h"
#include "ble/device.h"
#include "ble/inbox.h"
#include "ble/link.h"
#include "bluez/bus.h"
#include "ota/transport.h"

namespace tavo::bluez {

// What the link's bus handlers share with it (the loop thread writes, the worker reads).
struct linkState {
  Waitable w;
  std::shared_ptr<notifyInbox> inbox = std::make_shared<notifyInbox>();
  // The objects of the link, once found (under w.mu).
  std::string device, service, tx, rx;
  bool present = false;  // BlueZ has an object for the device
  bool connected = false;
  bool servicesResolved = false;
  bool lost = false;  // the device disconnected, or its objects or bluetoothd went away
  int mtu = 0;
};

class bluezConn final : public otaLink {
 public:
  // Closes what Close did not, logging nothing.
  ~bluezConn() override;
  bluezConn(const bluezConn&) = delete;
  bluezConn& operator=(const bluezConn&) = delete;

  // 1..235 image bytes per data frame, from the ATT MTU BlueZ reports for the link (its MTU
  // property, kept up to date by its PropertiesChanged); tells the MTU (linkMTU) when it changed.
  Result<int> Payload() override;
  // WriteValue with type "command": a write without response, which BlueZ answers once it has
  // queued the packet; awaited up to limit.
  Status Write(std::span<const uint8_t> data, std::string_view label, Duration limit) override;
  // Drops stale notifications, delivers a waiting loss instead of writing, then writes and returns
  // the next notification; limit runs from the end of the write.
  Result<frameBytes> Request(std::span<const uint8_t> data, std::string_view label, Duration limit) override;
  // Device1.Connected as BlueZ last reported it (false once anything of the link went away).
  std::optional<bool> Connected() override;
  // StopNotify, Device1.Disconnect while the device is still connected (each with a limit of its
  // own), then the bus. Only the first call releases anything.
  void Close(const LogSink& log, const releaseStep& step) override;
  bool Uncached() const override { return uncached_; }

 private:
  friend Result<std::unique_ptr<bluezConn>> openBlueZ(const std::string&, const device&, linkOptions, const LogSink&,
                                                      const LogSink&);
  bluezConn(bool debug, bool uncached, LogSink log, LogSink eventLog, linkFactSink facts)
      : debug_(debug),
        uncached_(uncached),
        log_(std::move(log)),
        eventLog_(std::move(eventLog)),
        facts_(std::move(facts)) {}

  // The open steps, in order.
  Status listen(const std::string& adapterPath, uint64_t address);
  Status findDevice(const std::string& adapterPath, const device& target);
  Status connect();
  Status findService();
  Status subscribe();
  // The error a call made through the link ends with: the loss when the link went away meanwhile.
  Error callFailed(std::string_view label, const Error& e);

  std::unique_ptr<bus> bus_;
  std::shared_ptr<linkState> st_ = std::make_shared<linkState>();
  bool debug_ = false;
  bool uncached_ = false;
  bool subscribed_ = false;
  LogSink log_;
  // Lines from the bus's loop thread: to the event log only, as they are no progress of the worker.
  LogSink eventLog_;
  linkFactSink facts_;  // what the link says of itself (its MTU, the device's name)
  int lastMTU_ = 0;
  bool closed_ = false;
};

// Connects to target through the adapter ("hci0") and returns the open link. BlueZ must know
// the device: one it has no object for is looked for by an LE discovery of up to 20 s first. With
// `o.uncached` a device BlueZ holds from before (not paired, not connected) is removed first, so
// that its GATT database is read from the module again. `eventLog` takes the lines of the bus's
// thread. On error the link is already torn down.
Result<std::unique_ptr<bluezConn>> openBlueZ(const std::string& adapter, const device& target, linkOptions o,
                                             const LogSink& log, const LogSink& eventLog);

}  // namespace tavo::bluez
