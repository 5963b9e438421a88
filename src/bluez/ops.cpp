#include "bluez/ops.h"

#include "app/log.h"
#include "bluez/link.h"
#include "bluez/scan.h"

namespace tavo::bluez {
namespace {

constexpr const char* noPairing = "BlueZ: сопряжение выполняется в Windows; на BlueZ программа его не выполняет";

}  // namespace

scanResult bluezOps::scan(Duration d, const LogSink& log) { return scanBlueZ(adapter_, d, log); }

Result<std::unique_ptr<otaLink>> bluezOps::openOTA(const device& target, linkOptions o, const LogSink& log,
                                                   const LogSink& eventLog) {
  auto conn = openBlueZ(adapter_, target, std::move(o), log, eventLog);
  if (!conn) return fail(conn.error());
  return std::unique_ptr<otaLink>(std::move(*conn));
}

Status bluezOps::writeFile(const std::string& path, std::string_view bytes) { return tavo::writeFile(path, bytes); }

pairRows bluezOps::listBluetooth(const LogSink&) { return {{}, makeError(errc::platform, noPairing)}; }

pairOutcome bluezOps::ensureBluetoothPair(const pairedDevice&, bool, const LogSink&) {
  return {-1, makeError(errc::platform, noPairing)};
}

pairOutcome bluezOps::unpairBluetooth(const pairedDevice&, const LogSink&) {
  return {-1, makeError(errc::platform, noPairing)};
}

}  // namespace tavo::bluez
