#include <algorithm>
#include <utility>

#include "base/format.h"
#include "ble/link.h"
#include "ota/update.h"
#include "winrt/async.h"
#include "winrt/buffer.h"
#include "winrt/iid.h"
#include "winrt/slots.h"

namespace tavo {

namespace C = slot::IGattCharacteristic;
namespace C3 = slot::IGattCharacteristic3;

eventRegistration& eventRegistration::operator=(eventRegistration&& o) noexcept {
  if (this != &o) {
    Remove(nullptr);
    source_ = std::exchange(o.source_, com());
    slot_ = o.slot_;
    token_ = o.token_;
    call_ = o.call_;
  }
  return *this;
}

void eventRegistration::Remove(const releaseStep& step) {
  if (!source_) return;
  if (step) step(call_);
  (void)std::exchange(source_, com()).invoke<int64_t>(slot_, token_);
}

bleConn::bleConn(bleParts parts, bool debug, LogSink log, linkFactSink facts)
    : p_(std::move(parts)), tx3_(withResults(p_.tx)), debug_(debug), log_(std::move(log)), facts_(std::move(facts)) {}

bleConn::bleConn(bool debug, LogSink log, LogSink eventLog, const linkOptions& o)
    : debug_(debug),
      uncached_(o.uncached),
      log_(std::move(log)),
      eventLog_(std::move(eventLog)),
      facts_(o.facts),
      platformFacts_(o.platformFacts) {}

bleConn::~bleConn() { Close(nullptr, nullptr); }

comRef bleConn::withResults(const comRef& characteristic) {
  if (!characteristic) return comRef();
  Result<comRef> c3 = characteristic->query(iid::IGattCharacteristic3);
  return c3 ? std::move(*c3) : comRef();
}

Result<int> bleConn::Payload() {
  Result<uint16_t> got = p_.session->get<uint16_t>(slot::IGattSession::get_MaxPduSize);
  if (!got) return fail(got.error());
  const int mtu = *got;
  const int payload = std::min(mtu - 12, otaMaxPayload);
  if (payload <= 0) return failf(errc::invalidInput, "недопустимый ATT MTU %d", mtu);
  if (mtu != lastMTU_) {
    lastMTU_ = mtu;
    if (facts_) facts_(linkMTU{.mtu = mtu, .writeLimit = mtu - 3, .payload = payload});
  }
  return payload;
}

Status bleConn::Write(std::span<const uint8_t> data, std::string_view label, Duration limit) {
  if (debug_) log_(fmt("%s WRITE -> % X", label, data));
  Result<comRef> buffer = makeBuffer(p_.bufFactory.get(), data);
  if (!buffer) return fail(buffer.error());
  if (tx3_) {
    Result<comRef> result = async<comRef, void*, int32_t>(tx3_.get(), C3::WriteValueWithResultAndOptionAsync, limit,
                                                          buffer->raw(), abi::GattWriteOption::WriteWithoutResponse);
    if (!result) return failf("%s: %w", label, result.error());
    return writeResultErr(std::move(*result));
  }
  Result<int32_t> status = async<int32_t, void*, int32_t>(p_.tx.get(), C::WriteValueWithOptionAsync, limit,
                                                          buffer->raw(), abi::GattWriteOption::WriteWithoutResponse);
  if (!status) return failf("%s: %w", label, status.error());
  return statusErr(*status);
}

Result<frameBytes> bleConn::Request(std::span<const uint8_t> data, std::string_view label, Duration limit) {
  p_.inbox->discardPayloads();
  if (std::optional<Error> e = p_.inbox->takeError()) return fail(*e);
  if (Status s = Write(data, label, limit); !s) return fail(s.error());
  const TimePoint deadline = clock().now() + limit;
  std::optional<Result<frameBytes>> got = p_.inbox->next(deadline);
  if (!got) {
    // No answer, and Windows says the device is gone: the link was lost, not the module silent.
    if (Connected() == false) return failf(errc::linkLost, "%s: %s (нет ответа за %s)", label, linkLostText, limit);
    return fail(unansweredError(label, limit));
  }
  if (!*got) return fail(got->error());
  if (debug_) log_(fmt("%s NOTIFY <- % X", label, **got));
  if ((*got)->empty()) return failf(errc::invalidInput, "%s: пустой NOTIFY", label);
  return std::move(**got);
}

std::optional<bool> bleConn::Connected() {
  if (!dev_) return std::nullopt;
  Result<int32_t> status = dev_->get<int32_t>(slot::IBluetoothLEDevice::get_ConnectionStatus);
  if (!status) return std::nullopt;
  return *status == abi::BluetoothConnectionStatus::Connected;
}

void bleConn::Close(const LogSink& log, const releaseStep& step) {
  if (std::exchange(closed_, true)) return;
  auto say = [&](const std::string& line) {
    if (log) log(line);
  };
  auto calling = [&](const char* call) {
    if (step) step(call);
  };
  say("WinRT: освобождение GATT-ресурсов — начало");
  // Windows connects a device again by itself for a session that keeps MaintainConnection, and a
  // scanner so held does not advertise: off before anything else, so that a release call that
  // hangs below does not leave Windows holding the scanner.
  if (p_.session) {
    calling("GattSession.MaintainConnection=false");
    (void)p_.session->invoke<uint8_t>(slot::IGattSession::put_MaintainConnection, 0);
  }
  valueChanged_.Remove(step);
  statusChanged_.Remove(step);
  sessionChanged_.Remove(step);
  // Teardown may change the parameters again; the log ends its account of them here.
  paramsChanged_.Remove(step);
  handler_.reset();
  statusHandler_.reset();
  sessionHandler_.reset();
  paramsHandler_.reset();
  tx3_.reset();
  rx3_.reset();
  p_.tx.reset();
  rx_.reset();
  if (service_) {
    clock().sleepFor(150ms);
    say("WinRT: GattDeviceService.Close — начало");
    calling("GattDeviceService.Close");
    service_->close();
    say("WinRT: GattDeviceService.Close — завершено");
    service_.reset();
  }
  if (p_.session) {
    say("WinRT: завершение GattSession");
    calling("GattSession.Close");
    p_.session->close();
    p_.session.reset();
  }
  // Windows holds the requested parameters while the request is open.
  if (paramsRequest_) {
    calling("BluetoothLEPreferredConnectionParametersRequest.Close");
    paramsRequest_->close();
    paramsRequest_.reset();
  }
  dev6_.reset();
  calling("BluetoothLEDevice.Close");
  dev_->close();
  dev_.reset();
  p_.bufFactory.reset();
  say("WinRT: освобождение GATT-ресурсов — завершено");
}

}  // namespace tavo
