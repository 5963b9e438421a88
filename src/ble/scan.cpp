#include "ble/scan.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

#include "base/format.h"
#include "ble/link.h"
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

// Removes a subscription when the scan ends, before its handler is released.
struct subscription {
  com watcher;
  int removeSlot;
  int64_t token;
  subscription(com w, int slot, int64_t t) : watcher(w), removeSlot(slot), token(t) {}
  subscription(const subscription&) = delete;
  subscription& operator=(const subscription&) = delete;
  ~subscription() {
    if (watcher) (void)watcher.invoke<int64_t>(removeSlot, token);
  }
};

// The BluetoothError of the watcher's Stopped event, kept for the scan's own thread. Windows
// raises the event for every stop; only one with an error is a reason.
struct stopReason {
  std::mutex mu;
  std::optional<int32_t> error;
  void put(int32_t e) {
    if (e == abi::BluetoothError::Success) return;
    std::lock_guard lk(mu);
    if (!error) error = e;
  }
  std::optional<int32_t> get() {
    std::lock_guard lk(mu);
    return error;
  }
};

// What the operator reads when Windows stopped the watcher with an error.
Error stoppedError(int32_t error) {
  namespace BE = abi::BluetoothError;
  const std::string radioOff = std::string(radioOffText) + " поиск";
  struct reason {
    int32_t error;
    const char* name;
    std::string text;
  };
  const reason reasons[] = {
      {BE::RadioNotAvailable, "RadioNotAvailable", radioOff},
      {BE::ResourceInUse, "ResourceInUse", "адаптер Bluetooth занят другой программой: закройте её и повторите поиск"},
      {BE::DeviceNotConnected, "DeviceNotConnected", "адаптер Bluetooth отключён от компьютера"},
      {BE::OtherError, "OtherError", "ошибка адаптера Bluetooth; повторите поиск"},
      {BE::DisabledByPolicy, "DisabledByPolicy", "Bluetooth запрещён политикой Windows"},
      {BE::NotSupported, "NotSupported", "адаптер Bluetooth не поддерживает поиск BLE"},
      {BE::DisabledByUser, "DisabledByUser",
       "доступ к Bluetooth запрещён в параметрах Windows: разрешите его и повторите поиск"},
      {BE::ConsentRequired, "ConsentRequired", "Windows ждёт разрешения на доступ к Bluetooth"},
      {BE::TransportNotSupported, "TransportNotSupported", "адаптер Bluetooth не поддерживает Bluetooth LE"},
  };
  for (const reason& r : reasons)
    if (r.error == error) return errorf(errc::platform, "%s (Watcher.Stopped: %s)", r.text, r.name);
  return errorf(errc::platform, "Windows остановил поиск BLE (Watcher.Stopped: BluetoothError %d)", error);
}

}  // namespace

scanResult scanBLE(Duration duration, const LogSink& log, const std::function<bool()>& stop, uint64_t until) {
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
  const subscription sub(watcher.get(), W::remove_Received, *token);
  log("WinRT: Watcher.Received registered");

  // Windows says why it stopped a watcher: the pass's error names it. Without the event the pass
  // goes on as it would have.
  auto reason = std::make_shared<stopReason>();
  Result<comRef> stoppedHandler = newDelegate(
      [reason](com args) {
        Result<int32_t> e = args.get<int32_t>(slot::IBluetoothLEAdvertisementWatcherStoppedEventArgs::get_Error);
        if (e) reason->put(*e);
      },
      eventIIDs().watcherStoppedIID);
  Result<int64_t> stoppedToken = stoppedHandler ? watcher->get<int64_t, void*>(W::add_Stopped, stoppedHandler->raw())
                                                : Result<int64_t>(fail(stoppedHandler.error()));
  if (!stoppedToken) log("WinRT: Watcher.Stopped: " + stoppedToken.error().text);
  const subscription stoppedSub(stoppedToken ? watcher.get() : com(), W::remove_Stopped, stoppedToken.value_or(0));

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
      // Windows raises Stopped with its reason about when the status turns Aborted: a moment for it.
      for (int i = 0; i < 3 && !reason->get(); ++i) c.sleepFor(100ms);
      noted = makeError("Bluetooth LE scan aborted. Проверьте адаптер и включение Bluetooth");
      break;
    }
    if (reason->get()) break;
    if (until && table->has(until)) break;
    previous = *status;
    if (stop && stop()) {
      noted = makeError(errc::cancelled, "поиск BLE прерван");
      break;
    }
  }

  Status stopped = watcher->invoke(W::Stop);
  if (stopped)
    stopped = waitWatcherStop([&] { return watcher->get<int32_t>(W::get_Status); }, WS::Stopped, WS::Aborted, 3s);
  if (!stopped) log("Watcher.Stop: " + stopped.error().text);
  else log("WinRT: BLE Watcher остановлен");
  if (!noted && !stopped) noted = stopped.error();
  // By now Windows has raised Stopped for the watcher's end, whatever ended it.
  if (std::optional<int32_t> e = reason->get()) noted = stoppedError(*e);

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
