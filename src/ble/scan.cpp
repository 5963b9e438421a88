#include "ble/scan.h"

#include <algorithm>
#include <memory>

#include "base/format.h"
#include "ble/table.h"
#include "winrt/watcher_stop.h"
#include "winrt/delegate.h"
#include "winrt/iid.h"
#include "winrt/runtime.h"
#include "winrt/slots.h"

namespace tavo {
namespace {

constexpr HRESULT radioOff = HRESULT(0x800710DF);

namespace W = slot::IBluetoothLEAdvertisementWatcher;
namespace A = slot::IBluetoothLEAdvertisementReceivedEventArgs;
namespace WS = abi::BluetoothLEAdvertisementWatcherStatus;

constexpr uint32_t maxServiceUuids = 256;

bool listsOTAService(com advertisement) {
  Result<comRef> uuids = advertisement.getRef(slot::IBluetoothLEAdvertisement::get_ServiceUuids);
  if (!uuids || !*uuids) return false;
  Result<uint32_t> n = (*uuids)->get<uint32_t>(slot::IVector::get_Size);
  if (!n) return false;
  for (uint32_t i = 0; i < std::min(*n, maxServiceUuids); ++i) {
    Result<guid> g = (*uuids)->get<guid, uint32_t>(slot::IVector::GetAt, i);
    if (g && *g == otaServiceUUID) return true;
  }
  return false;
}

// Runs on platform threads; every platform read happens outside the table's lock.
void onReceived(scanTable& table, com args) {
  Result<uint64_t> address = args.get<uint64_t>(A::get_BluetoothAddress);
  if (!table.count(address.has_value(), address.value_or(0))) return;
  device d{*address};
  d.RSSI = args.get<int16_t>(A::get_RawSignalStrengthInDBm).value_or(0);
  d.AddressType = abi::BluetoothAddressType::Unspecified;
  if (Result<comRef> args2 = args.query(iid::IBluetoothLEAdvertisementReceivedEventArgs2))
    d.AddressType = (*args2)
                        ->get<int32_t>(slot::IBluetoothLEAdvertisementReceivedEventArgs2::get_BluetoothAddressType)
                        .value_or(abi::BluetoothAddressType::Unspecified);
  if (Result<comRef> adv = args.getRef(A::get_Advertisement); adv && *adv) {
    d.Name = (*adv)->getText(slot::IBluetoothLEAdvertisement::get_LocalName).value_or("");
    d.OTA = listsOTAService(adv->get());
  }
  table.put(d);
}

// Removes the Received subscription when the scan ends, before the handler is released.
struct subscription {
  com watcher;
  int64_t token;
  ~subscription() { watcher.invoke<int64_t>(W::remove_Received, token); }
};

}  // namespace

scanResult scanBLE(Duration duration, const LogSink& log) {
  Clock& c = clock();
  Result<comRef> activated = activate("Windows.Devices.Bluetooth.Advertisement.BluetoothLEAdvertisementWatcher",
                                      iid::IBluetoothLEAdvertisementWatcher);
  if (!activated) return {{}, activated.error()};
  const comRef watcher = std::move(*activated);
  log("WinRT: BLE Watcher activated");

  if (Status s = watcher->invoke<int32_t>(W::put_ScanningMode, abi::BluetoothLEScanningMode::Active); !s)
    return {{}, errorf("Watcher.ScanningMode: %w", s.error())};

  auto table = std::make_shared<scanTable>();
  const guid handlerIID = eventIIDs().watcherReceivedIID;
  Result<comRef> created = newDelegate([table](com args) { onReceived(*table, args); }, handlerIID);
  if (!created) return {{}, created.error()};
  const comRef handler = std::move(*created);
  log(fmt("WinRT: Watcher.Received IID %s", handlerIID.String()));

  Result<int64_t> token = watcher->get<int64_t, void*>(W::add_Received, handler.raw());
  if (!token)
    return {{}, errorf("Watcher.Received: %w; rejected IID: %v", token.error(), guidList(handler->rejectedIIDs()))};
  const subscription sub{watcher.get(), *token};
  log("WinRT: Watcher.Received registered");

  if (callResult started = watcher->call(W::Start); !started.status) {
    // Windows' answer when the radio is switched off (ERROR_DEVICE_NOT_AVAILABLE): the operator
    // can fix it, so tell them how.
    if (started.result == radioOff)
      return {
          {},
          errorf("Bluetooth выключен: включите Bluetooth в параметрах Windows и повторите поиск (Watcher.Start: %w)",
                 started.status.error())};
    return {{}, errorf("Watcher.Start: %w", started.status.error())};
  }
  log("WinRT: Watcher.Start OK");

  std::optional<Error> noted;
  const TimePoint deadline = c.now() + duration;
  int32_t previous = -1;
  while (c.now() < deadline) {
    c.sleepFor(100ms);
    Result<int32_t> status = watcher->get<int32_t>(W::get_Status);
    if (!status) {
      noted = errorf("Watcher.Status: %w", status.error());
      break;
    }
    if (*status != previous) log(fmt("WinRT: Watcher.Status = %d", *status));
    if (*status == WS::Aborted) {
      noted = makeError("Bluetooth LE scan aborted. Проверьте адаптер и включение Bluetooth");
      break;
    }
    previous = *status;
  }

  Status stopped = watcher->invoke(W::Stop);
  if (stopped)
    stopped = waitWatcherStop([&] { return watcher->get<int32_t>(W::get_Status); }, WS::Stopped, WS::Aborted, 3s);
  if (!stopped) log("Watcher.Stop: " + stopped.error().text);
  else log("WinRT: BLE Watcher остановлен");
  if (!noted && !stopped) noted = stopped.error();

  scanTable::collected got = table->collect();
  log(fmt("WinRT: Received callbacks=%d; invalid addresses=%d; unique devices=%d", got.received, got.invalid,
          got.devices.size()));
  if (got.refused > 0)
    log(fmt("WinRT: таблица BLE заполнена (%d устройств); объявлений новых адресов не принято: %d", maxScanDevices,
            got.refused));
  sortDevices(got.devices);
  return {std::move(got.devices), std::move(noted)};
}

}  // namespace tavo
