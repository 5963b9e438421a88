#pragma once
// The GATT link to the module's OTA service: the OTA transport over Windows Bluetooth LE.

#include <cstdint>
#include <functional>
#include <memory>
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
  // Unsubscribes and closes service, session and device, in that order.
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
};

// Connects to target and returns the open link. The attempt number (1..3) chooses the cache
// mode of the characteristics query: Uncached on attempt 2, Cached otherwise. On error the link
// is already torn down. Call inside withRT.
Result<std::unique_ptr<bleConn>> openBLE(const device& target, bool debug, int attempt, const LogSink& log);

}  // namespace tavo
