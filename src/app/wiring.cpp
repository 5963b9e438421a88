#include "app/wiring.h"

#include "app/events.h"
#include "ble/link.h"
#include "ble/scan.h"
#include "winrt/platform.h"
#include "winrt/runtime.h"

namespace tavo {

void installPlatformHooks(appHooks& h) {
  // Each pass in an apartment of its own; an apartment that cannot be set up fails the pass.
  h.scan = [](Duration d) {
    scanResult r;
    Status s = withRT([&]() -> Status {
      r = scanBLE(d, workerLog);
      return ok();
    });
    if (!s) r.err = s.error();
    return r;
  };
  // Called inside the OTA worker's apartment.
  h.openOTA = [](const device& target, bool verbose, int attempt, const LogSink& log) -> Result<otaLink> {
    auto conn = openBLE(target, verbose, attempt, log);
    if (!conn) return fail(conn.error());
    bleConn* raw = conn->get();
    return otaLink{std::move(*conn), [raw] { raw->Close(); }};
  };
  h.withRT = [](const std::function<Status()>& body) { return withRT(body); };
  h.setExecutionState = [](uint32_t flags) { platform().SetThreadExecutionState(flags); };
  h.beginTimerPeriod = [](uint32_t ms) { return platform().timeBeginPeriod(ms) == timerrNoError; };
  h.endTimerPeriod = [](uint32_t ms) { platform().timeEndPeriod(ms); };
}

}  // namespace tavo
