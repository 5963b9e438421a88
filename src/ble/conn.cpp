#include <algorithm>

#include "base/format.h"
#include "ble/link.h"
#include "ota/update.h"
#include "winrt/async.h"
#include "winrt/buffer.h"
#include "winrt/slots.h"

namespace tavo {

namespace C = slot::IGattCharacteristic;

Result<int> bleConn::Payload() {
  Result<uint16_t> got = session->get<uint16_t>(slot::IGattSession::get_MaxPduSize);
  if (!got) return fail(got.error());
  const int mtu = *got;
  const int payload = std::min(mtu - 12, otaMaxPayload);
  if (payload <= 0) return failf("недопустимый ATT MTU %d", mtu);
  if (mtu != lastMTU) {
    lastMTU = mtu;
    log(fmt("ATT MTU: %d; GATT write limit: %d; payload: %d", mtu, mtu - 3, payload));
  }
  return payload;
}

Status bleConn::Write(std::span<const uint8_t> data, std::string_view label, Duration limit) {
  if (debug) log(fmt("%s WRITE -> % X", label, data));
  Result<comRef> buffer = makeBuffer(bufFactory.get(), data);
  if (!buffer) return fail(buffer.error());
  Result<int32_t> status = async<int32_t, void*, int32_t>(tx.get(), C::WriteValueWithOptionAsync, limit, buffer->raw(),
                                                          abi::GattWriteOption::WriteWithoutResponse);
  if (!status) return failf("%s: %w", label, status.error());
  return statusErr(*status);
}

Result<frameBytes> bleConn::Request(std::span<const uint8_t> data, std::string_view label, Duration limit) {
  inbox->discardPayloads();
  if (std::optional<Error> e = inbox->takeError()) return fail(*e);
  if (Status s = Write(data, label, limit); !s) return fail(s.error());
  const TimePoint deadline = clock().now() + limit;
  std::optional<Result<frameBytes>> got = inbox->next(deadline);
  if (!got) return fail(unansweredText(label, limit));
  if (!*got) return fail(got->error());
  if (debug) log(fmt("%s NOTIFY <- % X", label, **got));
  if ((*got)->empty()) return failf("%s: пустой NOTIFY", label);
  return std::move(**got);
}

std::optional<bool> bleConn::Connected() {
  if (!dev) return std::nullopt;
  Result<int32_t> status = dev->get<int32_t>(slot::IBluetoothLEDevice::get_ConnectionStatus);
  if (!status) return std::nullopt;
  return *status == abi::BluetoothConnectionStatus::Connected;
}

void bleConn::Close() {
  auto calling = [this](const char* call) {
    if (step) step(call);
  };
  log("WinRT: освобождение GATT-ресурсов — начало");
  if (subscribed && rx) {
    calling("GattCharacteristic.remove_ValueChanged");
    (void)rx->invoke<int64_t>(C::remove_ValueChanged, token);
    subscribed = false;
  }
  // Teardown may change the parameters again; the log ends its account of them here.
  if (paramsSubscribed && dev6) {
    calling("BluetoothLEDevice.remove_ConnectionParametersChanged");
    (void)dev6->invoke<int64_t>(slot::IBluetoothLEDevice6::remove_ConnectionParametersChanged, paramsToken);
    paramsSubscribed = false;
  }
  handler.reset();
  paramsHandler.reset();
  tx.reset();
  rx.reset();
  if (service) {
    clock().sleepFor(150ms);
    log("WinRT: GattDeviceService.Close — начало");
    calling("GattDeviceService.Close");
    service->close();
    log("WinRT: GattDeviceService.Close — завершено");
    service.reset();
  }
  if (session) {
    log("WinRT: завершение GattSession");
    calling("GattSession.MaintainConnection=false");
    (void)session->invoke<uint8_t>(slot::IGattSession::put_MaintainConnection, 0);
    calling("GattSession.Close");
    session->close();
    session.reset();
  }
  // Windows holds the requested parameters while the request is open.
  if (paramsRequest) {
    calling("BluetoothLEPreferredConnectionParametersRequest.Close");
    paramsRequest->close();
    paramsRequest.reset();
  }
  dev6.reset();
  calling("BluetoothLEDevice.Close");
  dev->close();
  dev.reset();
  bufFactory.reset();
  log("WinRT: освобождение GATT-ресурсов — завершено");
}

}  // namespace tavo
