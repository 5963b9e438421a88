#pragma once
// The GATT link to the module's OTA service: the OTA transport over Windows Bluetooth LE.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"
#include "base/sinks.h"
#include "ble/device.h"
#include "ble/inbox.h"
#include "ota/transport.h"
#include "winrt/com.h"

namespace tavo {

class bleConn final : public otaTransport {
 public:
  // 1..235 image bytes per data frame, from the ATT MTU the session reports now; logs the MTU
  // line when it changed since the last call.
  Result<int> Payload() override;
  // A write without response of TX, awaited up to limit.
  Status Write(std::span<const uint8_t> data, std::string_view label, Duration limit) override;
  // Drops stale notifications, delivers a waiting handler error instead of writing, then writes
  // and returns the next notification; limit runs from the end of the write.
  Result<frameBytes> Request(std::span<const uint8_t> data, std::string_view label, Duration limit) override;
  // The device's connection status (none when it cannot be read).
  std::optional<bool> Connected() override;
  // Unsubscribes, then closes service, session, the preferred-parameters request and device, in
  // that order.
  void Close();

  comRef dev;         // BluetoothLEDevice
  comRef service;     // the OTA GattDeviceService
  comRef session;     // GattSession of the device
  comRef tx;          // GattCharacteristic otaTXUUID
  comRef rx;          // GattCharacteristic otaRXUUID
  comRef bufFactory;  // IBufferFactory
  comRef handler;     // ValueChanged handler
  int64_t token = 0;
  bool subscribed = false;
  std::shared_ptr<notifyInbox> inbox = std::make_shared<notifyInbox>();  // shared with the handler
  bool debug = false;
  LogSink log;
  // Told the name of each release call of Close before it is made (which one hangs, if one does).
  std::function<void(const char* call)> step;
  int lastMTU = 0;

  // Windows 11: the device's connection parameters. The request keeps ThroughputOptimized in
  // force until it is closed; the handler logs every change the platform reports.
  comRef dev6;            // IBluetoothLEDevice6 of dev
  comRef paramsRequest;   // BluetoothLEPreferredConnectionParametersRequest
  comRef paramsHandler;   // ConnectionParametersChanged handler
  int64_t paramsToken = 0;
  bool paramsSubscribed = false;
  // Lines from platform threads (the handler's). They go to the event log only: they are no sign
  // that the worker moves on, so they must not feed the watchdog as `log`'s lines do.
  LogSink eventLog;
};

// Connects to target and returns the open link. The attempt number (1..3) chooses the cache
// mode of the characteristics query: Uncached on attempt 2, Cached otherwise. Once open, the link
// logs its connection parameters and asks Windows 11 for throughput-optimised ones (Windows 10
// lacks the interface: one line, and the link stays as it is; nothing of this can fail the
// open). `eventLog` takes the lines of platform threads. On error the link is already torn
// down. Call inside withRT.
Result<std::unique_ptr<bleConn>> openBLE(const device& target, bool debug, int attempt, const LogSink& log,
                                         const LogSink& eventLog);

}  // namespace tavo
