#include <algorithm>

#include "base/format.h"
#include "ble/link.h"
#include "ble/scan.h"
#include "winrt/async.h"
#include "winrt/buffer.h"
#include "winrt/delegate.h"
#include "winrt/iid.h"
#include "winrt/runtime.h"
#include "winrt/slots.h"

namespace tavo {
namespace {

namespace C = slot::IGattCharacteristic;
namespace C3 = slot::IGattCharacteristic3;
namespace P = abi::GattCharacteristicProperties;

constexpr std::string_view deviceClass = "Windows.Devices.Bluetooth.BluetoothLEDevice";
constexpr std::string_view sessionClass = "Windows.Devices.Bluetooth.GenericAttributeProfile.GattSession";
constexpr std::string_view bufferClass = "Windows.Storage.Streams.Buffer";
constexpr std::string_view preferredClass = "Windows.Devices.Bluetooth.BluetoothLEPreferredConnectionParameters";
constexpr std::string_view adapterClass = "Windows.Devices.Bluetooth.BluetoothAdapter";
// Windows answers both at once; a wait beyond this is not worth the connection's time.
constexpr Duration radioLimit = 2s;
// Where Windows 11's request cannot help, the update runs as before on what Windows chose.
constexpr std::string_view keptText = "; параметры соединения по умолчанию";

// Runs on platform threads: touches only the inbox it shares with the link.
void onValueChanged(notifyInbox& inbox, com args) {
  Result<comRef> value = args.getRef(slot::IGattValueChangedEventArgs::get_CharacteristicValue);
  if (!value) return inbox.putError(value.error());
  if (!*value) return inbox.putError(makeError("пустой буфер NOTIFY"));
  Result<frameBytes> b = readBuffer(value->get());
  if (!b) return inbox.putError(b.error());
  inbox.putPayload(std::move(*b));
}

Result<comRef> deviceFromAddress(const device& target) {
  const bool typed = target.AddressType == abi::BluetoothAddressType::Public ||
                     target.AddressType == abi::BluetoothAddressType::Random;
  Result<comRef> f = factory(deviceClass, typed ? iid::IBluetoothLEDeviceStatics2 : iid::IBluetoothLEDeviceStatics);
  if (!f) return fail(f.error());
  Result<comRef> dev =
      typed ? async<comRef, uint64_t, int32_t>(
                  f->get(), slot::IBluetoothLEDeviceStatics2::FromBluetoothAddressWithBluetoothAddressTypeAsync, 20s,
                  target.Address, target.AddressType)
            : async<comRef, uint64_t>(f->get(), slot::IBluetoothLEDeviceStatics::FromBluetoothAddressAsync, 20s,
                                      target.Address);
  if (!dev) return failf("BLE device: %w", dev.error());
  if (!*dev) return fail(errc::notFound, "устройство не найдено; повторите поиск");
  return dev;
}

// Windows finds a device by its address only once it has received an advertisement of it since
// the PC started: its cache of advertisements outlives a program, not a restart
// (MicrosoftDocs/winrt-api#2093). A lookup that finds nothing is made again once a short search
// has seen the device; the window, an address given on the command line, a station and a
// resumption all come this way.
Result<comRef> deviceSeenFirst(const device& target, const LogSink& log) {
  Result<comRef> dev = deviceFromAddress(target);
  if (dev || dev.error().code != errc::notFound) return dev;
  const std::string mac = target.MAC();
  const auto limit = std::chrono::duration_cast<std::chrono::seconds>(lookupSearchLimit).count();
  log(fmt("WinRT: BluetoothLEDevice %s не найден: Windows ещё не видел его в эфире; поиск объявления (до %d с)", mac,
          limit));
  const TimePoint from = clock().now();
  const scanResult seen = scanBLE(
      lookupSearchLimit, [](const std::string&) {}, nullptr, target.Address);
  if (std::ranges::none_of(seen.devices, [&](const device& d) { return d.Address == target.Address; })) {
    if (seen.err) log("WinRT: поиск объявления: " + seen.err->text);
    log(fmt("WinRT: объявление %s не получено за %d с", mac, limit));
    return dev;
  }
  log(fmt("WinRT: объявление %s получено через %s", mac, clock().now() - from));
  return deviceFromAddress(target);
}

// Windows' own answer to whether Bluetooth is on. Off fails the connection with what the
// operator can do about it; anything that cannot be read costs one line and the connection goes
// on as it would have (the lookup then says what it finds).
Status radioOn(const LogSink& log) {
  const auto unknown = [&](const std::string& why) {
    log("WinRT: состояние радио Bluetooth не прочитано: " + why);
    return ok();
  };
  Result<comRef> statics = factory(adapterClass, iid::IBluetoothAdapterStatics);
  if (!statics) return unknown(statics.error().text);
  Result<comRef> adapter = async<comRef>(statics->get(), slot::IBluetoothAdapterStatics::GetDefaultAsync, radioLimit);
  if (!adapter) return unknown("BluetoothAdapter.GetDefaultAsync: " + adapter.error().text);
  if (!*adapter) return unknown("Windows не назвал адаптер Bluetooth по умолчанию");
  Result<comRef> radio = async<comRef>(adapter->get(), slot::IBluetoothAdapter::GetRadioAsync, radioLimit);
  if (!radio) return unknown("BluetoothAdapter.GetRadioAsync: " + radio.error().text);
  if (!*radio) return unknown("адаптер Bluetooth без радио");
  Result<int32_t> state = (*radio)->get<int32_t>(slot::IRadio::get_State);
  if (!state) return unknown("Radio.State: " + state.error().text);
  namespace RS = abi::RadioState;
  switch (*state) {
    case RS::On: return ok();
    case RS::Off: return fail(errc::unreachable, std::string(radioOffText));
    case RS::Unknown: log("WinRT: радио Bluetooth: Unknown"); return ok();
    case RS::Disabled: log("WinRT: радио Bluetooth: Disabled"); return ok();
    default: log(fmt("WinRT: радио Bluetooth: состояние %d", *state)); return ok();
  }
}

std::string phyName(const Result<comRef>& info) {
  namespace I = slot::IBluetoothLEConnectionPhyInfo;
  if (!info || !*info) return "?";
  if ((*info)->get<bool>(I::get_IsUncoded1MPhy).value_or(false)) return "1M";
  if ((*info)->get<bool>(I::get_IsUncoded2MPhy).value_or(false)) return "2M";
  if ((*info)->get<bool>(I::get_IsCodedPhy).value_or(false)) return "Coded";
  return "?";
}

// The device's connection parameters as Windows 11 reports them; a PHY that cannot be read says
// why in the record.
Result<linkParameters> linkParametersOf(com dev6) {
  namespace D = slot::IBluetoothLEDevice6;
  namespace P = slot::IBluetoothLEConnectionParameters;
  Result<comRef> params = dev6.getRef(D::GetConnectionParameters);
  if (!params) return fail(params.error());
  Result<uint16_t> interval = (*params)->get<uint16_t>(P::get_ConnectionInterval);
  if (!interval) return fail(interval.error());
  Result<uint16_t> latency = (*params)->get<uint16_t>(P::get_ConnectionLatency);
  if (!latency) return fail(latency.error());
  Result<uint16_t> timeout = (*params)->get<uint16_t>(P::get_LinkTimeout);
  if (!timeout) return fail(timeout.error());
  // The interval counts 1.25 ms, the time-out 10 ms.
  linkParameters p{.intervalMs = *interval * 1.25, .latency = *latency, .timeoutMs = *timeout * 10};
  Result<comRef> phy = dev6.getRef(D::GetConnectionPhy);
  if (!phy) {
    p.phyError = phy.error().text;
    return p;
  }
  p.phyTx = phyName((*phy)->getRef(slot::IBluetoothLEConnectionPhy::get_TransmitInfo));
  p.phyRx = phyName((*phy)->getRef(slot::IBluetoothLEConnectionPhy::get_ReceiveInfo));
  return p;
}

// Runs on platform threads. The sender is the device; these events carry no arguments.
void onParametersChanged(const LogSink& eventLog, const linkFactSink& facts, com sender) {
  Result<comRef> dev6 = sender.query(iid::IBluetoothLEDevice6);
  Result<linkParameters> p = dev6 ? linkParametersOf(dev6->get()) : Result<linkParameters>(fail(dev6.error()));
  if (!p) {
    if (eventLog) eventLog("WinRT: ConnectionParametersChanged " + p.error().text);
    return;
  }
  p->changed = true;
  if (facts) facts(*p);
}

// Runs on platform threads. The sender is the device. A Disconnected status fails the request
// that waits for its answer at once (and the next one, if none waits), instead of after its limit.
// The event carries no status of its own: the device is read now (the session's event tells a loss
// that the device no longer shows).
void onConnectionStatusChanged(notifyInbox& inbox, const LogSink& eventLog, com sender) {
  Result<int32_t> status = sender.get<int32_t>(slot::IBluetoothLEDevice::get_ConnectionStatus);
  if (!status) {
    if (eventLog) eventLog("WinRT: ConnectionStatusChanged: " + status.error().text);
    return;
  }
  const bool up = *status == abi::BluetoothConnectionStatus::Connected;
  if (eventLog) eventLog(std::string("WinRT: ConnectionStatusChanged: ") + (up ? "Connected" : "Disconnected"));
  if (!up) inbox.putError(makeError(errc::linkLost, std::string(linkLostText)));
}

// Runs on platform threads. The sender is the session: Closed is the same loss, told by the
// session (the device's event may not come where Windows refused its handler). The arguments
// carry the status the session changed to: by the time the handler runs, Windows may have
// connected the device again for MaintainConnection and the session reads Active, though the
// link was lost with the answer in flight. Only arguments that cannot be read leave the session's
// status now.
void onSessionStatusChanged(notifyInbox& inbox, const LogSink& eventLog, com sender, com args) {
  Result<int32_t> status = args ? args.get<int32_t>(slot::IGattSessionStatusChangedEventArgs::get_Status)
                                : Result<int32_t>(fail("SessionStatusChanged без аргументов"));
  if (!status) status = sender.get<int32_t>(slot::IGattSession::get_SessionStatus);
  if (!status) {
    if (eventLog) eventLog("WinRT: SessionStatusChanged: " + status.error().text);
    return;
  }
  // The device's event logs the loss; the session's only fails the request, as that one does.
  if (*status == abi::GattSessionStatus::Closed) inbox.putError(makeError(errc::linkLost, std::string(linkLostText)));
}

std::string requestStatusText(int32_t status) {
  namespace S = abi::BluetoothLEPreferredConnectionParametersRequestStatus;
  switch (status) {
    case S::Unspecified: return "Unspecified";
    case S::Success: return "Success";
    case S::DeviceNotAvailable: return "DeviceNotAvailable";
    case S::AccessDenied: return "AccessDenied";
    default: return fmt("status %d", status);
  }
}

}  // namespace

Status bleConn::openSession() {
  log_("WinRT: BluetoothLEDevice resolved");
  // The name Windows knows the device by: the only one a target given by its address has.
  if (Result<std::string> name = dev_->getText(slot::IBluetoothLEDevice::get_Name); name && !name->empty()) {
    if (facts_) facts_(linkName{.name = *name});
  }
  log_("WinRT: получение BluetoothDeviceId");
  Result<comRef> dev4 = dev_->query(iid::IBluetoothLEDevice4);
  if (!dev4) return failf("IBluetoothLEDevice4: %w", dev4.error());
  Result<comRef> id = (*dev4)->getRef(slot::IBluetoothLEDevice4::get_BluetoothDeviceId);
  if (!id) return failf("BluetoothDeviceId: %w", id.error());
  if (!*id) return fail("BluetoothDeviceId отсутствует");

  log_("WinRT: GattSession.FromDeviceIdAsync — начало");
  Result<comRef> statics = factory(sessionClass, iid::IGattSessionStatics);
  if (!statics) return failf("GattSession factory: %w", statics.error());
  Result<comRef> session =
      async<comRef, void*>(statics->get(), slot::IGattSessionStatics::FromDeviceIdAsync, 20s, id->raw());
  if (!session) return failf("GattSession.FromDeviceIdAsync: %w", session.error());
  if (!*session) return fail("GattSession: пустой результат");
  p_.session = std::move(*session);
  log_("WinRT: GattSession.FromDeviceIdAsync — OK");

  Result<bool> can = p_.session->get<bool>(slot::IGattSession::get_CanMaintainConnection);
  if (!can) return failf("CanMaintainConnection: %w", can.error());
  log_(fmt("WinRT: CanMaintainConnection=%t", *can));
  if (*can) {
    log_("WinRT: MaintainConnection=true — начало");
    if (Status s = p_.session->invoke<uint8_t>(slot::IGattSession::put_MaintainConnection, 1); !s)
      return failf("MaintainConnection: %w", s.error());
    log_("WinRT: MaintainConnection=true — OK");
  }
  return ok();
}

Status bleConn::findService() {
  log_("WinRT: получение интерфейса IBluetoothLEDevice3");
  Result<comRef> dev3 = dev_->query(iid::IBluetoothLEDevice3);
  if (!dev3) return fail(dev3.error());
  log_("WinRT: GetGattServicesAsync (Uncached) — начало");
  Result<comRef> result =
      async<comRef, int32_t>(dev3->get(), slot::IBluetoothLEDevice3::GetGattServicesWithCacheModeAsync, 25s,
                             abi::BluetoothCacheMode::Uncached);
  if (!result) return failf("поиск OTA service: %w", result.error());
  Result<comRef> list = resultVector(std::move(*result));
  if (!list) return failf("OTA service: %w", list.error());
  Result<uint32_t> n = (*list)->get<uint32_t>(slot::IVectorView::get_Size);
  if (!n) return fail(n.error());
  log_(fmt("WinRT: GATT services=%d", *n));
  for (uint32_t i = 0; i < *n; ++i) {
    Result<comRef> item = (*list)->getRef<uint32_t>(slot::IVectorView::GetAt, i);
    if (!item) return failf("GATT service: %v", item.error());
    if (!*item) return fail("GATT service: <nil>");
    Result<guid> uuid = (*item)->get<guid>(slot::IGattDeviceService::get_Uuid);
    if (!uuid) return fail(uuid.error());
    if (*uuid != otaServiceUUID) continue;
    if (service_) return fail("дублирующий OTA service");
    service_ = std::move(*item);
  }
  const std::string uuidText = otaServiceUUID.String();
  if (!service_) return failf(errc::notFound, "OTA service %s не найден (всего GATT services: %d)", uuidText, *n);
  log_(fmt("WinRT: OTA service %s found", uuidText));
  return ok();
}

Status bleConn::findCharacteristics() {
  log_("WinRT: получение интерфейса IGattDeviceService3");
  Result<comRef> svc3 = service_->query(iid::IGattDeviceService3);
  if (!svc3) return fail(svc3.error());
  const std::string mode = uncached_ ? "Uncached" : "Cached";
  log_("WinRT: GetCharacteristicsAsync (" + mode + ") — начало");
  Result<comRef> result =
      async<comRef, int32_t>(svc3->get(), slot::IGattDeviceService3::GetCharacteristicsWithCacheModeAsync, 25s,
                             uncached_ ? abi::BluetoothCacheMode::Uncached : abi::BluetoothCacheMode::Cached);
  if (!result) return failf("характеристики OTA (%s): %w", mode, result.error());
  log_("WinRT: GetCharacteristicsAsync — результат получен");
  Result<comRef> list = resultVector(std::move(*result));
  if (!list) return fail(list.error());
  Result<uint32_t> n = (*list)->get<uint32_t>(slot::IVectorView::get_Size);
  if (!n) return fail(n.error());
  log_(fmt("WinRT: GATT characteristics=%d", *n));
  for (uint32_t i = 0; i < *n; ++i) {
    Result<comRef> item = (*list)->getRef<uint32_t>(slot::IVectorView::GetAt, i);
    if (!item) return fail(item.error());
    Result<guid> uuid = (*item)->get<guid>(C::get_Uuid);
    if (!uuid) return fail(uuid.error());
    log_(fmt("WinRT: characteristic UUID=%s", uuid->String()));
    if (*uuid == otaTXUUID) {
      if (p_.tx) return fail("дублирующий OTA TX");
      p_.tx = std::move(*item);
    } else if (*uuid == otaRXUUID) {
      if (rx_) return fail("дублирующий OTA RX");
      rx_ = std::move(*item);
    }
  }
  if (!p_.tx || !rx_) return fail(errc::notFound, "не найдены OTA TX/RX характеристики");
  Result<uint32_t> txProps = p_.tx->get<uint32_t>(C::get_CharacteristicProperties);
  if (!txProps) return fail(txProps.error());
  Result<uint32_t> rxProps = rx_->get<uint32_t>(C::get_CharacteristicProperties);
  if (!rxProps) return fail(rxProps.error());
  log_(fmt("WinRT: OTA TX/RX properties 0x%X / 0x%X", *txProps, *rxProps));
  if (!(*txProps & P::WriteWithoutResponse) || !(*rxProps & P::Notify))
    return failf("OTA TX/RX properties: 0x%X / 0x%X; требуются WriteWithoutResponse и Notify", *txProps, *rxProps);
  tx3_ = withResults(p_.tx);
  rx3_ = withResults(rx_);
  return ok();
}

Status bleConn::subscribe() {
  log_("WinRT: создание фабрики буферов");
  Result<comRef> buffers = factory(bufferClass, iid::IBufferFactory);
  if (!buffers) return fail(buffers.error());
  p_.bufFactory = std::move(*buffers);

  const guid handlerIID = eventIIDs().valueChangedIID;
  Result<comRef> h = newDelegate([inbox = p_.inbox](com args) { onValueChanged(*inbox, args); }, handlerIID);
  if (!h) return fail(h.error());
  handler_ = std::move(*h);
  log_(fmt("WinRT: GattCharacteristic.ValueChanged IID %s", handlerIID.String()));
  Result<int64_t> token = rx_->get<int64_t, void*>(C::add_ValueChanged, handler_.raw());
  if (!token)
    return failf("GattCharacteristic.ValueChanged: %w; rejected IID: %v", token.error(),
                 guidList(handler_->rejectedIIDs()));
  valueChanged_ =
      eventRegistration(rx_.get(), C::remove_ValueChanged, *token, "GattCharacteristic.remove_ValueChanged");
  log_("WinRT: ValueChanged registered");

  // A lost link is seen at once. Without the event it is seen when an answer does not come.
  Result<comRef> statusDelegate =
      newSenderDelegate([inbox = p_.inbox, eventLog = eventLog_](
                            com sender, com) { onConnectionStatusChanged(*inbox, eventLog, sender); },
                        eventIIDs().leDeviceEventIID);
  Result<int64_t> statusToken =
      statusDelegate
          ? dev_->get<int64_t, void*>(slot::IBluetoothLEDevice::add_ConnectionStatusChanged, statusDelegate->raw())
          : Result<int64_t>(fail(statusDelegate.error()));
  if (statusToken) {
    statusHandler_ = std::move(*statusDelegate);
    statusChanged_ = eventRegistration(dev_.get(), slot::IBluetoothLEDevice::remove_ConnectionStatusChanged,
                                       *statusToken, "BluetoothLEDevice.remove_ConnectionStatusChanged");
    log_("WinRT: ConnectionStatusChanged registered");
  } else {
    log_("WinRT: ConnectionStatusChanged: " + statusToken.error().text);
  }
  if (p_.session) {
    Result<comRef> sessionDelegate =
        newSenderDelegate([inbox = p_.inbox, eventLog = eventLog_](
                              com sender, com args) { onSessionStatusChanged(*inbox, eventLog, sender, args); },
                          eventIIDs().sessionStatusIID);
    Result<int64_t> sessionToken =
        sessionDelegate
            ? p_.session->get<int64_t, void*>(slot::IGattSession::add_SessionStatusChanged, sessionDelegate->raw())
            : Result<int64_t>(fail(sessionDelegate.error()));
    if (sessionToken) {
      sessionHandler_ = std::move(*sessionDelegate);
      sessionChanged_ = eventRegistration(p_.session.get(), slot::IGattSession::remove_SessionStatusChanged,
                                          *sessionToken, "GattSession.remove_SessionStatusChanged");
    } else {
      log_("WinRT: SessionStatusChanged: " + sessionToken.error().text);
    }
  }

  log_("WinRT: запись CCCD Notify — начало");
  constexpr int32_t notify = abi::GattClientCharacteristicConfigurationDescriptorValue::Notify;
  Status enabled;
  if (rx3_) {
    // A refusal names its ATT error byte (an unpaired module asks for authentication, 0x05).
    Result<comRef> result = async<comRef, int32_t>(
        rx3_.get(), C3::WriteClientCharacteristicConfigurationDescriptorWithResultAsync, 15s, notify);
    if (!result) return failf("подписка NOTIFY: %w", result.error());
    enabled = writeResultErr(std::move(*result));
  } else {
    Result<int32_t> status =
        async<int32_t, int32_t>(rx_.get(), C::WriteClientCharacteristicConfigurationDescriptorAsync, 15s, notify);
    if (!status) return failf("подписка NOTIFY: %w", status.error());
    enabled = statusErr(*status);
  }
  if (!enabled) return failf("подписка NOTIFY: %w", enabled.error());
  log_("WinRT: NOTIFY CCCD enabled");
  return ok();
}

// Windows 11 lets an application hold faster connection parameters for a transfer such as this
// one. Every way this fails is logged once and leaves the link as Windows set it up.
void bleConn::preferThroughput(bool ask) {
  namespace D = slot::IBluetoothLEDevice6;
  Result<comRef> dev6 = dev_->query(iid::IBluetoothLEDevice6);
  if (!dev6) return log_("WinRT: IBluetoothLEDevice6: " + dev6.error().text + std::string(keptText));
  dev6_ = std::move(*dev6);
  if (Result<linkParameters> now = linkParametersOf(dev6_.get()); !now)
    log_("WinRT: ConnectionParameters " + now.error().text);
  else if (facts_) facts_(*now);

  Result<comRef> h = newSenderDelegate(
      [eventLog = eventLog_, facts = platformFacts_](com sender, com) { onParametersChanged(eventLog, facts, sender); },
      eventIIDs().leDeviceEventIID);
  if (!h) {
    log_("WinRT: ConnectionParametersChanged: " + h.error().text);
  } else {
    paramsHandler_ = std::move(*h);
    Result<int64_t> token = dev6_->get<int64_t, void*>(D::add_ConnectionParametersChanged, paramsHandler_.raw());
    if (token) {
      paramsChanged_ = eventRegistration(dev6_.get(), D::remove_ConnectionParametersChanged, *token,
                                         "BluetoothLEDevice.remove_ConnectionParametersChanged");
      log_("WinRT: ConnectionParametersChanged registered");
    } else {
      log_("WinRT: ConnectionParametersChanged: " + token.error().text);
      paramsHandler_.reset();
    }
  }

  if (!ask)
    return log_("WinRT: ThroughputOptimized: не запрашивается: радиоканал занят другими соединениями" +
                std::string(keptText));
  requestThroughput();
}

void bleConn::requestThroughput() {
  namespace D = slot::IBluetoothLEDevice6;
  if (!dev6_ || paramsRequest_) return;
  const std::string label = "WinRT: ThroughputOptimized: ";
  Result<comRef> statics = factory(preferredClass, iid::IBluetoothLEPreferredConnectionParametersStatics);
  if (!statics) return log_(label + statics.error().text + std::string(keptText));
  Result<comRef> preset =
      (*statics)->getRef(slot::IBluetoothLEPreferredConnectionParametersStatics::get_ThroughputOptimized);
  if (!preset) return log_(label + preset.error().text + std::string(keptText));
  Result<comRef> request = dev6_->getRef<void*>(D::RequestPreferredConnectionParameters, preset->raw());
  if (!request) return log_(label + request.error().text + std::string(keptText));
  paramsRequest_ = std::move(*request);  // in force until Close closes it
  Result<int32_t> status =
      paramsRequest_->get<int32_t>(slot::IBluetoothLEPreferredConnectionParametersRequest::get_Status);
  if (!status) return log_(label + status.error().text + std::string(keptText));
  if (*status != abi::BluetoothLEPreferredConnectionParametersRequestStatus::Success)
    return log_(label + requestStatusText(*status) + std::string(keptText));
  log_(label + "Success");
}

Result<std::unique_ptr<bleConn>> openBLE(const device& target, linkOptions o, const LogSink& log,
                                         const LogSink& eventLog) {
  std::unique_ptr<bleConn> c(new bleConn(o.verbose, log, eventLog, o));
  auto steps = [&]() -> Status {
    if (Status on = radioOn(log); !on) return on;
    Result<comRef> dev = deviceSeenFirst(target, log);
    if (!dev) return fail(dev.error());
    c->dev_ = std::move(*dev);
    if (Status s = c->openSession(); !s) return s;
    if (Status s = c->findService(); !s) return s;
    if (Status s = c->findCharacteristics(); !s) return s;
    if (Status s = c->subscribe(); !s) return s;
    clock().sleepFor(100ms);
    c->log_("WinRT: получение ATT MTU");
    if (Result<int> p = c->Payload(); !p) return fail(p.error());
    c->preferThroughput(o.throughput);
    return ok();
  };
  if (Status s = steps(); !s) {
    log("WinRT: ошибка инициализации: " + s.error().text);
    if (o.closeFailed) o.closeFailed(std::move(c));
    else c->Close(log, nullptr);
    return fail(s.error());
  }
  return c;
}

}  // namespace tavo
