#include "base/format.h"
#include "ble/link.h"
#include "winrt/async.h"
#include "winrt/buffer.h"
#include "winrt/delegate.h"
#include "winrt/iid.h"
#include "winrt/runtime.h"
#include "winrt/slots.h"

namespace tavo {
namespace {

namespace C = slot::IGattCharacteristic;
namespace P = abi::GattCharacteristicProperties;

constexpr std::string_view deviceClass = "Windows.Devices.Bluetooth.BluetoothLEDevice";
constexpr std::string_view sessionClass = "Windows.Devices.Bluetooth.GenericAttributeProfile.GattSession";
constexpr std::string_view bufferClass = "Windows.Storage.Streams.Buffer";
constexpr std::string_view preferredClass = "Windows.Devices.Bluetooth.BluetoothLEPreferredConnectionParameters";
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
      typed ? async<comRef, uint64_t, int32_t>(f->get(),
                                               slot::IBluetoothLEDeviceStatics2::FromBluetoothAddressWithBluetoothAddressTypeAsync,
                                               20s, target.Address, target.AddressType)
            : async<comRef, uint64_t>(f->get(), slot::IBluetoothLEDeviceStatics::FromBluetoothAddressAsync, 20s,
                                      target.Address);
  if (!dev) return failf("BLE device: %w", dev.error());
  if (!*dev) return fail("устройство не найдено; повторите поиск");
  return dev;
}

Status openSession(bleConn& c) {
  c.log("WinRT: BluetoothLEDevice resolved");
  c.log("WinRT: получение BluetoothDeviceId");
  Result<comRef> dev4 = c.dev->query(iid::IBluetoothLEDevice4);
  if (!dev4) return failf("IBluetoothLEDevice4: %w", dev4.error());
  Result<comRef> id = (*dev4)->getRef(slot::IBluetoothLEDevice4::get_BluetoothDeviceId);
  if (!id) return failf("BluetoothDeviceId: %w", id.error());
  if (!*id) return fail("BluetoothDeviceId отсутствует");

  c.log("WinRT: GattSession.FromDeviceIdAsync — начало");
  Result<comRef> statics = factory(sessionClass, iid::IGattSessionStatics);
  if (!statics) return failf("GattSession factory: %w", statics.error());
  Result<comRef> session =
      async<comRef, void*>(statics->get(), slot::IGattSessionStatics::FromDeviceIdAsync, 20s, id->raw());
  if (!session) return failf("GattSession.FromDeviceIdAsync: %w", session.error());
  if (!*session) return fail("GattSession: пустой результат");
  c.session = std::move(*session);
  c.log("WinRT: GattSession.FromDeviceIdAsync — OK");

  Result<bool> can = c.session->get<bool>(slot::IGattSession::get_CanMaintainConnection);
  if (!can) return failf("CanMaintainConnection: %w", can.error());
  c.log(fmt("WinRT: CanMaintainConnection=%t", *can));
  if (*can) {
    c.log("WinRT: MaintainConnection=true — начало");
    if (Status s = c.session->invoke<uint8_t>(slot::IGattSession::put_MaintainConnection, 1); !s)
      return failf("MaintainConnection: %w", s.error());
    c.log("WinRT: MaintainConnection=true — OK");
  }
  return ok();
}

Status findService(bleConn& c) {
  c.log("WinRT: получение интерфейса IBluetoothLEDevice3");
  Result<comRef> dev3 = c.dev->query(iid::IBluetoothLEDevice3);
  if (!dev3) return fail(dev3.error());
  c.log("WinRT: GetGattServicesAsync (Uncached) — начало");
  Result<comRef> result = async<comRef, int32_t>(dev3->get(), slot::IBluetoothLEDevice3::GetGattServicesWithCacheModeAsync,
                                                 25s, abi::BluetoothCacheMode::Uncached);
  if (!result) return failf("поиск OTA service: %w", result.error());
  Result<comRef> list = resultVector(std::move(*result));
  if (!list) return failf("OTA service: %w", list.error());
  Result<uint32_t> n = (*list)->get<uint32_t>(slot::IVectorView::get_Size);
  if (!n) return fail(n.error());
  c.log(fmt("WinRT: GATT services=%d", *n));
  for (uint32_t i = 0; i < *n; ++i) {
    Result<comRef> item = (*list)->getRef<uint32_t>(slot::IVectorView::GetAt, i);
    if (!item) return failf("GATT service: %v", item.error());
    if (!*item) return fail("GATT service: <nil>");
    Result<guid> uuid = (*item)->get<guid>(slot::IGattDeviceService::get_Uuid);
    if (!uuid) return fail(uuid.error());
    if (*uuid != otaServiceUUID) continue;
    if (c.service) return fail("дублирующий OTA service");
    c.service = std::move(*item);
  }
  const std::string uuidText = otaServiceUUID.String();
  if (!c.service) return failf("OTA service %s не найден (всего GATT services: %d)", uuidText, *n);
  c.log(fmt("WinRT: OTA service %s found", uuidText));
  return ok();
}

Status findCharacteristics(bleConn& c, int attempt) {
  c.log("WinRT: получение интерфейса IGattDeviceService3");
  Result<comRef> svc3 = c.service->query(iid::IGattDeviceService3);
  if (!svc3) return fail(svc3.error());
  const bool uncached = attempt == 2;
  const std::string mode = uncached ? "Uncached" : "Cached";
  c.log("WinRT: GetCharacteristicsAsync (" + mode + ") — начало");
  Result<comRef> result = async<comRef, int32_t>(
      svc3->get(), slot::IGattDeviceService3::GetCharacteristicsWithCacheModeAsync, 25s,
      uncached ? abi::BluetoothCacheMode::Uncached : abi::BluetoothCacheMode::Cached);
  if (!result) return failf("характеристики OTA (%s): %w", mode, result.error());
  c.log("WinRT: GetCharacteristicsAsync — результат получен");
  Result<comRef> list = resultVector(std::move(*result));
  if (!list) return fail(list.error());
  Result<uint32_t> n = (*list)->get<uint32_t>(slot::IVectorView::get_Size);
  if (!n) return fail(n.error());
  c.log(fmt("WinRT: GATT characteristics=%d", *n));
  for (uint32_t i = 0; i < *n; ++i) {
    Result<comRef> item = (*list)->getRef<uint32_t>(slot::IVectorView::GetAt, i);
    if (!item) return fail(item.error());
    Result<guid> uuid = (*item)->get<guid>(C::get_Uuid);
    if (!uuid) return fail(uuid.error());
    c.log(fmt("WinRT: characteristic UUID=%s", uuid->String()));
    if (*uuid == otaTXUUID) {
      if (c.tx) return fail("дублирующий OTA TX");
      c.tx = std::move(*item);
    } else if (*uuid == otaRXUUID) {
      if (c.rx) return fail("дублирующий OTA RX");
      c.rx = std::move(*item);
    }
  }
  if (!c.tx || !c.rx) return fail("не найдены OTA TX/RX характеристики");
  Result<uint32_t> txProps = c.tx->get<uint32_t>(C::get_CharacteristicProperties);
  if (!txProps) return fail(txProps.error());
  Result<uint32_t> rxProps = c.rx->get<uint32_t>(C::get_CharacteristicProperties);
  if (!rxProps) return fail(rxProps.error());
  c.log(fmt("WinRT: OTA TX/RX properties 0x%X / 0x%X", *txProps, *rxProps));
  if (!(*txProps & P::WriteWithoutResponse) || !(*rxProps & P::Notify))
    return failf("OTA TX/RX properties: 0x%X / 0x%X; требуются WriteWithoutResponse и Notify", *txProps, *rxProps);
  return ok();
}

Status subscribe(bleConn& c) {
  c.log("WinRT: создание фабрики буферов");
  Result<comRef> buffers = factory(bufferClass, iid::IBufferFactory);
  if (!buffers) return fail(buffers.error());
  c.bufFactory = std::move(*buffers);

  const guid handlerIID = eventIIDs().valueChangedIID;
  Result<comRef> h = newDelegate([inbox = c.inbox](com args) { onValueChanged(*inbox, args); }, handlerIID);
  if (!h) return fail(h.error());
  c.handler = std::move(*h);
  c.log(fmt("WinRT: GattCharacteristic.ValueChanged IID %s", handlerIID.String()));
  Result<int64_t> token = c.rx->get<int64_t, void*>(C::add_ValueChanged, c.handler.raw());
  if (!token)
    return failf("GattCharacteristic.ValueChanged: %w; rejected IID: %v", token.error(), guidList(c.handler->rejectedIIDs()));
  c.token = *token;
  c.log("WinRT: ValueChanged registered");
  c.subscribed = true;

  c.log("WinRT: запись CCCD Notify — начало");
  Result<int32_t> status =
      async<int32_t, int32_t>(c.rx.get(), C::WriteClientCharacteristicConfigurationDescriptorAsync, 15s,
                              abi::GattClientCharacteristicConfigurationDescriptorValue::Notify);
  if (!status) return failf("подписка NOTIFY: %w", status.error());
  if (Status s = statusErr(*status); !s) return failf("подписка NOTIFY: %w", s.error());
  c.log("WinRT: NOTIFY CCCD enabled");
  return ok();
}

std::string phyName(const Result<comRef>& info) {
  namespace I = slot::IBluetoothLEConnectionPhyInfo;
  if (!info || !*info) return "?";
  if ((*info)->get<bool>(I::get_IsUncoded1MPhy).value_or(false)) return "1M";
  if ((*info)->get<bool>(I::get_IsUncoded2MPhy).value_or(false)) return "2M";
  if ((*info)->get<bool>(I::get_IsCodedPhy).value_or(false)) return "Coded";
  return "?";
}

// "interval=30.00 ms, latency=0, timeout=4000 ms; PHY TX/RX 1M / 1M"
Result<std::string> linkText(com dev6) {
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
  std::string text = fmt("interval=%.2f ms, latency=%d, timeout=%d ms", *interval * 1.25, *latency, *timeout * 10);
  Result<comRef> phy = dev6.getRef(D::GetConnectionPhy);
  if (!phy) return text + "; PHY: " + phy.error().text;
  return text + "; PHY TX/RX " + phyName((*phy)->getRef(slot::IBluetoothLEConnectionPhy::get_TransmitInfo)) + " / " +
         phyName((*phy)->getRef(slot::IBluetoothLEConnectionPhy::get_ReceiveInfo));
}

// Runs on platform threads. The sender is the device; these events carry no arguments.
void onParametersChanged(const LogSink& eventLog, com sender) {
  Result<comRef> dev6 = sender.query(iid::IBluetoothLEDevice6);
  Result<std::string> text = dev6 ? linkText(dev6->get()) : Result<std::string>(fail(dev6.error()));
  if (eventLog) eventLog("WinRT: ConnectionParametersChanged " + (text ? *text : text.error().text));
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

// Windows 11 lets an application hold faster connection parameters for a transfer such as this
// one. Every way this fails is logged once and leaves the link as Windows set it up.
void preferThroughput(bleConn& c) {
  namespace D = slot::IBluetoothLEDevice6;
  Result<comRef> dev6 = c.dev->query(iid::IBluetoothLEDevice6);
  if (!dev6) return c.log("WinRT: IBluetoothLEDevice6: " + dev6.error().text + std::string(keptText));
  c.dev6 = std::move(*dev6);
  Result<std::string> now = linkText(c.dev6.get());
  c.log("WinRT: ConnectionParameters " + (now ? *now : now.error().text));

  Result<comRef> h = newSenderDelegate([eventLog = c.eventLog](com sender, com) { onParametersChanged(eventLog, sender); },
                                       eventIIDs().leDeviceEventIID);
  if (!h) {
    c.log("WinRT: ConnectionParametersChanged: " + h.error().text);
  } else {
    c.paramsHandler = std::move(*h);
    Result<int64_t> token = c.dev6->get<int64_t, void*>(D::add_ConnectionParametersChanged, c.paramsHandler.raw());
    if (token) {
      c.paramsToken = *token;
      c.paramsSubscribed = true;
      c.log("WinRT: ConnectionParametersChanged registered");
    } else {
      c.log("WinRT: ConnectionParametersChanged: " + token.error().text);
      c.paramsHandler.reset();
    }
  }

  const std::string label = "WinRT: ThroughputOptimized: ";
  Result<comRef> statics = factory(preferredClass, iid::IBluetoothLEPreferredConnectionParametersStatics);
  if (!statics) return c.log(label + statics.error().text + std::string(keptText));
  Result<comRef> preset = (*statics)->getRef(slot::IBluetoothLEPreferredConnectionParametersStatics::get_ThroughputOptimized);
  if (!preset) return c.log(label + preset.error().text + std::string(keptText));
  Result<comRef> request = c.dev6->getRef<void*>(D::RequestPreferredConnectionParameters, preset->raw());
  if (!request) return c.log(label + request.error().text + std::string(keptText));
  c.paramsRequest = std::move(*request);  // in force until Close closes it
  Result<int32_t> status =
      c.paramsRequest->get<int32_t>(slot::IBluetoothLEPreferredConnectionParametersRequest::get_Status);
  if (!status) return c.log(label + status.error().text + std::string(keptText));
  if (*status != abi::BluetoothLEPreferredConnectionParametersRequestStatus::Success)
    return c.log(label + requestStatusText(*status) + std::string(keptText));
  c.log(label + "Success");
}

Status openSteps(bleConn& c, const device& target, int attempt) {
  Result<comRef> dev = deviceFromAddress(target);
  if (!dev) return fail(dev.error());
  c.dev = std::move(*dev);
  if (Status s = openSession(c); !s) return s;
  if (Status s = findService(c); !s) return s;
  if (Status s = findCharacteristics(c, attempt); !s) return s;
  if (Status s = subscribe(c); !s) return s;
  clock().sleepFor(100ms);
  c.log("WinRT: получение ATT MTU");
  if (Result<int> p = c.Payload(); !p) return fail(p.error());
  preferThroughput(c);
  return ok();
}

}  // namespace

Result<std::unique_ptr<bleConn>> openBLE(const device& target, bool debug, int attempt, const LogSink& log,
                                         const LogSink& eventLog) {
  auto c = std::make_unique<bleConn>();
  c->debug = debug;
  c->log = log;
  c->eventLog = eventLog;
  if (Status s = openSteps(*c, target, attempt); !s) {
    log("WinRT: ошибка инициализации: " + s.error().text);
    c->Close();
    return fail(s.error());
  }
  return c;
}

}  // namespace tavo
