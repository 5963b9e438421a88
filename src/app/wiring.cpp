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
    // The link's platform-thread lines go straight to the event log: they are no progress of the worker.
    auto conn = openBLE(target, verbose, attempt, log, workerLog);
    if (!conn) return fail(conn.error());
    bleConn* raw = conn->get();
    return otaLink{std::move(*conn), [raw](const LogSink& log, const std::function<void(const char*)>& step) {
                     raw->log = log;
                     raw->step = step;
                     raw->Close();
                   }};
  };
  h.withRT = [](const std::function<Status()>& body) { return withRT(body); };
  h.setExecutionState = [](uint32_t flags) { platform().SetThreadExecutionState(flags); };
  h.beginTimerPeriod = [](uint32_t ms) { return platform().timeBeginPeriod(ms) == timerrNoError; };
  h.endTimerPeriod = [](uint32_t ms) { platform().timeEndPeriod(ms); };
}

}  // namespace tavo
