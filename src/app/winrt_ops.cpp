// The platform's operations through the Windows Runtime and the platform seam.

#include "app/log.h"
#include "app/ops.h"
#include "ble/link.h"
#include "ble/scan.h"
#include "winrt/platform.h"
#include "winrt/runtime.h"

namespace tavo {

scanResult winrtLink::scan(Duration d, const LogSink& log, const std::function<bool()>& stop) {
  // Each pass in an apartment of its own; an apartment that cannot be set up fails the pass.
  scanResult r;
  Status s = tavo::withRT([&]() -> Status {
    r = scanBLE(d, log, stop);
    return ok();
  });
  if (!s) r.err = s.error();
  return r;
}

Result<std::unique_ptr<otaLink>> winrtLink::openOTA(const device& target, linkOptions o, const LogSink& log,
                                                    const LogSink& eventLog) {
  auto conn = openBLE(target, o, log, eventLog);
  if (!conn) return fail(conn.error());
  return std::unique_ptr<otaLink>(std::move(*conn));
}

Status winrtSystem::withRT(const std::function<Status()>& body) { return tavo::withRT(body); }

void winrtSystem::setExecutionState(uint32_t flags) { platform().SetThreadExecutionState(flags); }

bool winrtSystem::beginTimerPeriod(uint32_t ms) { return platform().timeBeginPeriod(ms) == timerrNoError; }

void winrtSystem::endTimerPeriod(uint32_t ms) { platform().timeEndPeriod(ms); }

Status winrtSystem::writeFile(const std::string& path, std::string_view bytes) { return tavo::writeFile(path, bytes); }

pairRows winrtPairing::listBluetooth(const LogSink& log) { return tavo::listBluetooth(log); }

pairOutcome winrtPairing::ensureBluetoothPair(const pairedDevice& dev, bool allowPairing, const LogSink& log) {
  return tavo::ensureBluetoothPair(dev, allowPairing, log);
}

pairOutcome winrtPairing::unpairBluetooth(const pairedDevice& dev, const LogSink& log) {
  return tavo::unpairBluetooth(dev, log);
}

platformParts winrtPlatform() {
  return {std::make_shared<winrtLink>(), std::make_shared<winrtPairing>(), std::make_shared<winrtSystem>()};
}

}  // namespace tavo
