// The platform's operations through the Windows Runtime and the platform seam.

#include "app/log.h"
#include "app/ops.h"
#include "ble/link.h"
#include "ble/scan.h"
#include "winrt/platform.h"
#include "winrt/runtime.h"

namespace tavo {

scanResult winrtOps::scan(Duration d, const LogSink& log) {
  // Each pass in an apartment of its own; an apartment that cannot be set up fails the pass.
  scanResult r;
  Status s = tavo::withRT([&]() -> Status {
    r = scanBLE(d, log);
    return ok();
  });
  if (!s) r.err = s.error();
  return r;
}

Result<std::unique_ptr<otaLink>> winrtOps::openOTA(const device& target, linkOptions o, const LogSink& log,
                                                   const LogSink& eventLog) {
  auto conn = openBLE(target, o, log, eventLog);
  if (!conn) return fail(conn.error());
  return std::unique_ptr<otaLink>(std::move(*conn));
}

Status winrtOps::withRT(const std::function<Status()>& body) { return tavo::withRT(body); }

void winrtOps::setExecutionState(uint32_t flags) { platform().SetThreadExecutionState(flags); }

bool winrtOps::beginTimerPeriod(uint32_t ms) { return platform().timeBeginPeriod(ms) == timerrNoError; }

void winrtOps::endTimerPeriod(uint32_t ms) { platform().timeEndPeriod(ms); }

Status winrtOps::writeFile(const std::string& path, std::string_view bytes) { return tavo::writeFile(path, bytes); }

pairRows winrtOps::listBluetooth(const LogSink& log) { return tavo::listBluetooth(log); }

pairOutcome winrtOps::ensureBluetoothPair(const pairedDevice& dev, bool allowPairing, const LogSink& log) {
  return tavo::ensureBluetoothPair(dev, allowPairing, log);
}

pairOutcome winrtOps::unpairBluetooth(const pairedDevice& dev, const LogSink& log) {
  return tavo::unpairBluetooth(dev, log);
}

}  // namespace tavo
