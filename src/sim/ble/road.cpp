#include "sim/ble/road.h"

#include <functional>

#include "base/format.h"
#include "base/sha.h"
#include "ble/link.h"
#include "ble/scan.h"
#include "ble/search.h"
#include "ota/update.h"
#include "sim/ble/world.h"
#include "sim/rt/env.h"
#include "winrt/runtime.h"

namespace tavo::sim {
namespace {

constexpr uint64_t scannerAddress = 0xAABBCCDDEEFF;
constexpr uint64_t phoneAddress = 0x5C3A1F2B4D6E;

namespace GS = abi::GattCommunicationStatus;

bleScenario baseWorld(const updateOptions& o) {
  bleScenario s;
  advert scanner{.at = 40ms, .every = 100ms, .address = scannerAddress, .addressType = abi::BluetoothAddressType::Random,
                 .name = "TAVO S", .nameInScanResponse = true, .rssi = -58};
  scanner.scanResponseUuids = {otaServiceUUID};
  advert phone{.at = 70ms, .every = 250ms, .address = phoneAddress, .addressType = abi::BluetoothAddressType::Random,
               .name = "", .rssi = -71};
  s.watcher.adverts = {scanner, phone};
  gattPlan g;
  g.address = scannerAddress;
  g.addressType = abi::BluetoothAddressType::Random;
  g.name = "TAVO S";
  g.maxPduSize = uint16_t(o.mtu);
  g.latency = o.latency;
  g.module.latency = 0ms;
  g.module.recordFrames = false;
  g.module.keepFlash = false;  // a 64 MiB image must not cost the module 64 MiB
  g.lookup.delay = 30ms;
  g.session.delay = 20ms;
  g.services.delay = 60ms;
  g.characteristics.delay = 40ms;
  g.cccd.delay = 15ms;
  g.write.delay = 1ms;
  s.devices = {g};
  return s;
}

struct namedFault {
  const char* name;
  const char* about;
  std::function<void(bleScenario&)> apply;
};

gattPlan& scanner(bleScenario& s) { return s.devices.front(); }

const std::vector<namedFault>& faults() {
  static const std::vector<namedFault> all = {
      {"no-advert", "the scanner does not advertise: both search passes miss it",
       [](bleScenario& s) { s.watcher.adverts.erase(s.watcher.adverts.begin()); }},
      {"adapter-off", "the adapter is switched off 1 s into every scan (the scan aborts)",
       [](bleScenario& s) { s.watcher.abortAt = 1s; }},
      {"not-found", "the device lookup finds no device", [](bleScenario& s) { scanner(s).present = false; }},
      {"lookup-hangs", "the device lookup never completes", [](bleScenario& s) { scanner(s).lookup.delay = neverCompletes; }},
      {"unreachable", "the services query reports Unreachable every time",
       [](bleScenario& s) { scanner(s).servicesStatus = {GS::Unreachable}; }},
      {"unreachable-once", "the services query reports Unreachable on the first attempt only",
       [](bleScenario& s) { scanner(s).servicesStatus = {GS::Unreachable, GS::Success}; }},
      {"protocol-error", "the characteristics query reports ProtocolError",
       [](bleScenario& s) { scanner(s).characteristicsStatus = {GS::ProtocolError}; }},
      {"access-denied", "enabling notifications is refused with AccessDenied",
       [](bleScenario& s) { scanner(s).cccdStatus = {GS::AccessDenied}; }},
      {"no-ota-service", "the scanner has no OTA service", [](bleScenario& s) { scanner(s).serviceList.pop_back(); }},
      {"duplicate-ota-service", "the scanner lists the OTA service twice",
       [](bleScenario& s) { scanner(s).serviceList.push_back(scanner(s).serviceList.back()); }},
      {"wrong-properties", "TX allows only writes with response",
       [](bleScenario& s) { scanner(s).serviceList.back().characteristics[0].properties = 0x8; }},
      {"write-hangs", "the first write of a frame never completes",
       [](bleScenario& s) { scanner(s).write.delay = neverCompletes; }},
      {"notify-stops", "notifications stop after the 20th", [](bleScenario& s) { scanner(s).notifyLimit = 20; }},
      {"notify-flood", "129 notifications arrive before the first request",
       [](bleScenario& s) { scanner(s).unsolicited = 129; }},
      {"mtu-drop", "the ATT MTU falls to 23 after the 10th write",
       [](bleScenario& s) { scanner(s).pduChanges = {{10, 23}}; }},
  };
  return all;
}

// The OTA worker's body after the search: connect in up to three attempts, update, close.
Status update(const device& target, const updateOptions& o, const LogSink& log, const ProgressSink& progress,
              updateOutcome& out) {
  Clock& c = clock();
  log(fmt("BIN SHA-256: %x", std::span<const uint8_t>(sha256(o.image))));
  log("Подключение к OTA-сервису: TX / RX / Notify.");
  std::unique_ptr<bleConn> link;
  Error last;
  for (int n = 1; n <= 3 && !link; ++n) {
    progress(fmt("Подключение BLE (%d/3)", n), 0);
    log(fmt("Connect %s (address type %d), attempt %d/3", target.MAC(), target.AddressType, n));
    out.attempts = n;
    Result<std::unique_ptr<bleConn>> opened = openBLE(target, o.verbose, n, log);
    if (opened) {
      link = std::move(*opened);
      break;
    }
    last = opened.error();
    log("Connect failed: " + last.text);
    if (n < 3) c.sleepFor(1s);
  }
  if (!link) return fail(last);
  log("OTA service найден, TX/RX и NOTIFY готовы.");
  OtaResult r = runOTA(
      *link, o.image, log, progress, [&](Duration d) { c.sleepFor(d); },
      [&]() -> Status {
        log("Подготовка завершена: разрешено стирание Flash.");
        return ok();
      });
  link->Close();
  out.touched = r.touched;
  return r.err;
}

}  // namespace

std::vector<faultInfo> simulatedFaults() {
  std::vector<faultInfo> out;
  for (const namedFault& f : faults()) out.push_back({f.name, f.about});
  return out;
}

Result<updateOutcome> runSimulatedUpdate(const updateOptions& o, const LogSink& log, const ProgressSink& progress) {
  if (o.image.empty()) return fail("пустой образ прошивки");
  if (o.mtu < 13 || o.mtu > 65535) return failf("недопустимый ATT MTU %d", o.mtu);
  const namedFault* fault = nullptr;
  for (const namedFault& f : faults())
    if (f.name == o.fault) fault = &f;
  if (!o.fault.empty() && !fault) return failf("неизвестный сбой: %s", o.fault);

  bleScenario s = baseWorld(o);
  if (fault) fault->apply(s);

  updateOutcome out;
  simEnv env(o.realTime ? simEnv::noClock : simEnv::withSimClock);
  {
    bleWorld world(std::move(s));
    const TimePoint t0 = clock().now();
    out.err = [&]() -> Status {
      const uint64_t expected = scannerAddress;
      log("Поиск BLE (active scan), шаг 4. Предыдущий сканер: TAVO S");
      log("Ожидаемый MAC из шага 1: " + device{expected}.MAC());
      ScanFn pass = [&](Duration d) {
        scanResult r;
        Status rt = withRT([&] {
          r = scanBLE(d, log);
          return ok();
        });
        if (!rt) r.err = rt.error();
        return r;
      };
      scanResult found = searchBLE(pass, expected, log, [&](Duration d) { clock().sleepFor(d); });
      if (found.err) log("BLE: поиск завершен с ошибкой: " + found.err->text);
      const device* target = nullptr;
      for (const device& d : found.devices)
        if (!d.Remembered && d.Address == expected && !target) target = &d;
      if (!target) return failf("BLE: сканер %s не найден", device{expected}.MAC());
      log("--- OTA start: " + target->Label() + " ---");
      const device chosen = *target;
      return withRT([&] { return update(chosen, o, log, progress, out); });
    }();
    out.took = clock().now() - t0;
    out.flashMatches = world.module().flashEquals(o.image);
    out.reboot = world.module().reboot();
    if (out.reboot) out.rebootMatched = out.reboot->lengthMatched && out.reboot->checksumMatched;
    out.moduleErrors = world.module().errors();
    out.linkErrors = world.errors();
    if (world.liveSubscriptions() != 0)
      out.linkErrors.push_back(fmt("%d event subscriptions left", world.liveSubscriptions()));
  }
  out.leaks = env.leaks();
  return out;
}

}  // namespace tavo::sim
