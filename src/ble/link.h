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
#include "ota/link_facts.h"
#include "ota/transport.h"
#include "winrt/com.h"

namespace tavo {

// How the link is opened.
struct linkOptions {
  bool verbose = false;   // every OTA frame's bytes in the log ("Подробный BLE-лог")
  bool uncached = false;  // the characteristics read from the device, not from Windows' cache
  // Windows 11: ask for ThroughputOptimized. A station that already holds as many such links as
  // the radio has room for leaves a further one as Windows set it up.
  bool throughput = true;
  // Takes a link whose open failed half-way, to tear it down as every other link is (bounded);
  // unset: it is closed at once, on the caller's thread.
  std::function<void(std::unique_ptr<otaLink>)> closeFailed;
  // What the link says of itself (its MTU, connection parameters, the device's name): `facts` on
  // the thread that opens and uses it, `platformFacts` on the platform's threads (it must not
  // block). Unset: not told.
  linkFactSink facts;
  linkFactSink platformFacts;
};

// What a request fails with when the link is lost while it waits (code errc::linkLost).
inline constexpr std::string_view linkLostText = "соединение с модулем потеряно";
// How long the link's open searches for the advertisement of a device that Windows does not know
// by its address yet (a PC that started since it last saw the device).
inline constexpr Duration lookupSearchLimit = 5s;

// What the operator reads when Windows has Bluetooth switched off (the search adds "поиск").
inline constexpr std::string_view radioOffText =
    "Bluetooth выключен: включите Bluetooth в параметрах Windows и повторите";

// Told the name of each release call before it is made (which one hangs, if one does).
using releaseStep = std::function<void(const char* call)>;

// One event registration on a platform object: removed (its remove method called with its
// token) when Remove is called or when the owner goes, whichever comes first.
class eventRegistration {
 public:
  eventRegistration() = default;
  eventRegistration(com source, int removeSlot, int64_t token, const char* call)
      : source_(source), slot_(removeSlot), token_(token), call_(call) {}
  eventRegistration(eventRegistration&& o) noexcept { *this = std::move(o); }
  eventRegistration& operator=(eventRegistration&& o) noexcept;
  eventRegistration(const eventRegistration&) = delete;
  eventRegistration& operator=(const eventRegistration&) = delete;
  ~eventRegistration() { Remove(nullptr); }

  explicit operator bool() const { return bool(source_); }
  void Remove(const releaseStep& step);

 private:
  com source_;  // not owned: the owner of the registration keeps the source alive longer
  int slot_ = 0;
  int64_t token_ = 0;
  const char* call_ = "";
};

// What a link is made of, for a link over characteristics found elsewhere (the open steps, or a
// test's fakes).
struct bleParts {
  comRef session;                                                        // GattSession of the device
  comRef tx;                                                             // GattCharacteristic otaTXUUID
  comRef bufFactory;                                                     // IBufferFactory
  std::shared_ptr<notifyInbox> inbox = std::make_shared<notifyInbox>();  // what RX notifications bring
};

class bleConn final : public otaLink {
 public:
  bleConn(bleParts parts, bool debug, LogSink log, linkFactSink facts = nullptr);
  // Closes what Close did not (a link dropped without its teardown), logging nothing.
  ~bleConn() override;
  bleConn(const bleConn&) = delete;
  bleConn& operator=(const bleConn&) = delete;

  // 1..235 image bytes per data frame, from the ATT MTU the session reports now; tells the MTU
  // (linkMTU) when it changed since the last call.
  Result<int> Payload() override;
  // A write without response of TX, awaited up to limit. Where TX has IGattCharacteristic3 its
  // GattWriteResult names the ATT error byte of a refusal.
  Status Write(std::span<const uint8_t> data, std::string_view label, Duration limit) override;
  // Drops stale notifications, delivers a waiting handler error instead of writing, then writes
  // and returns the next notification; limit runs from the end of the write.
  Result<frameBytes> Request(std::span<const uint8_t> data, std::string_view label, Duration limit) override;
  // The device's connection status (none when it cannot be read).
  std::optional<bool> Connected() override;
  // Turns MaintainConnection off, unsubscribes, then closes service, session, the
  // preferred-parameters request and device, in that order. Only the first call releases anything.
  void Close(const LogSink& log, const releaseStep& step) override;
  bool Uncached() const override { return uncached_; }
  void PreferThroughput() override { requestThroughput(); }

  com session() const { return p_.session.get(); }

 private:
  friend Result<std::unique_ptr<bleConn>> openBLE(const device&, linkOptions, const LogSink&, const LogSink&);
  bleConn(bool debug, LogSink log, LogSink eventLog, const linkOptions& o);

  // The open steps, in order.
  Status openSession();
  Status findService();
  Status findCharacteristics();
  Status subscribe();
  void preferThroughput(bool ask);
  void requestThroughput();

  // IGattCharacteristic3 of a characteristic, where Windows has it (none otherwise).
  static comRef withResults(const comRef& characteristic);

  comRef dev_;      // BluetoothLEDevice
  comRef service_;  // the OTA GattDeviceService
  comRef rx_;       // GattCharacteristic otaRXUUID
  bleParts p_;
  // IGattCharacteristic3 of TX and RX: their writes answer with a GattWriteResult.
  comRef tx3_, rx3_;
  comRef handler_;  // ValueChanged handler
  eventRegistration valueChanged_;
  comRef statusHandler_;  // the device's ConnectionStatusChanged handler
  eventRegistration statusChanged_;
  comRef sessionHandler_;  // the session's SessionStatusChanged handler
  eventRegistration sessionChanged_;
  // Windows 11: the device's connection parameters. The request keeps ThroughputOptimized in
  // force until it is closed; the handler logs every change the platform reports.
  comRef dev6_;           // IBluetoothLEDevice6 of dev
  comRef paramsRequest_;  // BluetoothLEPreferredConnectionParametersRequest
  comRef paramsHandler_;  // ConnectionParametersChanged handler
  eventRegistration paramsChanged_;

  bool debug_ = false;
  bool uncached_ = false;
  LogSink log_;
  // Lines from platform threads (the handler's). They go to the event log only: they are no sign
  // that the worker moves on, so they must not feed the watchdog as `log_`'s lines do.
  LogSink eventLog_;
  linkFactSink facts_, platformFacts_;
  int lastMTU_ = 0;
  bool closed_ = false;
};

// Connects to target and returns the open link; `o.uncached` chooses the cache mode of the
// characteristics query. First it reads the radio's state: Off fails at once with radioOffText
// (errc::unreachable); an adapter or radio that cannot be read costs one line and the connection
// goes on. A lookup by address that finds no device is made again after a search of at most
// lookupSearchLimit has seen the device advertise (both said in the log). Once open, the link logs its connection
// parameters and asks Windows 11 for throughput-optimised ones (Windows 10 lacks the interface: one line, and the link
// stays as it is; nothing of this can fail the open). `eventLog` takes the lines of platform threads. On error the link
// is already torn down. Call inside withRT.
Result<std::unique_ptr<bleConn>> openBLE(const device& target, linkOptions o, const LogSink& log,
                                         const LogSink& eventLog);

}  // namespace tavo
