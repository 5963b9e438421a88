#include <utility>

#include "base/format.h"
#include "bluez/link.h"

namespace tavo::bluez {
namespace {

// BlueZ answers StopNotify at once while the link is up; Disconnect after its own disconnect
// timer (2 s in 5.66). A limit of their own keeps either from holding the teardown for good.
constexpr Duration stopNotifyLimit = 3s;
constexpr Duration disconnectLimit = 10s;

}  // namespace

bluezConn::~bluezConn() { Close(nullptr, nullptr); }

Result<int> bluezConn::Payload() {
  int mtu = 0;
  {
    std::lock_guard lk(st_->w.mu);
    mtu = st_->mtu;
  }
  Result<int> payload = payloadOf(mtu);
  if (!payload) return payload;
  if (mtu != lastMTU_) {
    lastMTU_ = mtu;
    if (facts_) facts_(linkMTU{.mtu = mtu, .writeLimit = mtu - 3, .payload = *payload, .source = linkSource::bluez});
  }
  return payload;
}

Error bluezConn::callFailed(std::string_view label, const Error& e) {
  if (Connected() == false) return errorf(errc::linkLost, "%s: %s (%w)", label, linkLostText, e);
  return errorf("%s: %w", label, e);
}

Status bluezConn::Write(std::span<const uint8_t> data, std::string_view label, Duration limit) {
  if (debug_) log_(fmt("%s WRITE -> % X", label, data));
  const std::vector<uint8_t> value(data.begin(), data.end());
  const properties options{{"type", sdbus::Variant(std::string("command"))}};
  std::string tx;
  {
    std::lock_guard lk(st_->w.mu);
    tx = st_->tx;
  }
  const TimePoint t0 = clock().now();
  Status s = bus_->call("GattCharacteristic1.WriteValue", [&] {
    bus_->proxy(tx)
        .callMethod("WriteValue")
        .onInterface(gattCharacteristicInterface)
        .withTimeout(std::chrono::duration_cast<std::chrono::microseconds>(limit))
        .withArguments(value, options);
  });
  if (debug_)
    log_(fmt("BlueZ: WriteValue (command) %.3f ms",
             std::chrono::duration<double, std::milli>(clock().now() - t0).count()));
  if (!s) return fail(callFailed(label, s.error()));
  return ok();
}

Result<frameBytes> bluezConn::Request(std::span<const uint8_t> data, std::string_view label, Duration limit) {
  st_->inbox->discardPayloads();
  if (std::optional<Error> e = st_->inbox->takeError()) return fail(*e);
  if (Status s = Write(data, label, limit); !s) return fail(s.error());
  const TimePoint deadline = clock().now() + limit;
  std::optional<Result<frameBytes>> got = st_->inbox->next(deadline);
  if (!got) {
    if (Connected() == false) return failf(errc::linkLost, "%s: %s (нет ответа за %s)", label, linkLostText, limit);
    return fail(unansweredError(label, limit));
  }
  if (!*got) return fail(got->error());
  if (debug_) log_(fmt("%s NOTIFY <- % X", label, **got));
  if ((*got)->empty()) return failf(errc::invalidInput, "%s: пустой NOTIFY", label);
  return std::move(**got);
}

std::optional<bool> bluezConn::Connected() {
  std::lock_guard lk(st_->w.mu);
  return st_->connected && !st_->lost;
}

void bluezConn::Close(const LogSink& log, const releaseStep& step) {
  if (std::exchange(closed_, true) || !bus_) return;
  auto say = [&](const std::string& line) {
    if (log) log(line);
  };
  auto calling = [&](const char* call) {
    if (step) step(call);
  };
  say("BlueZ: освобождение GATT-ресурсов — начало");
  const bool up = Connected() == true;
  std::string device, rx;
  {
    std::lock_guard lk(st_->w.mu);
    device = st_->device;
    rx = st_->rx;
  }
  if (subscribed_ && up) {
    calling("GattCharacteristic1.StopNotify");
    (void)bus_->timed(say, "GattCharacteristic1.StopNotify", [&] {
      bus_->proxy(rx).callMethod("StopNotify").onInterface(gattCharacteristicInterface).withTimeout(stopNotifyLimit);
    });
  }
  subscribed_ = false;
  if (up) {
    // The last write without response leaves BlueZ's queue before the link goes.
    clock().sleepFor(150ms);
    calling("Device1.Disconnect");
    (void)bus_->timed(say, "Device1.Disconnect", [&] {
      bus_->proxy(device).callMethod("Disconnect").onInterface(deviceInterface).withTimeout(disconnectLimit);
    });
  }
  calling("D-Bus: завершение соединения");
  bus_->stop();
  bus_.reset();
  say("BlueZ: освобождение GATT-ресурсов — завершено");
}

}  // namespace tavo::bluez
