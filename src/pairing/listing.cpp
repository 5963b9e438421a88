#include <functional>

#include "base/format.h"
#include "pairing/enumerate.h"
#include "pairing/joined.h"
#include "pairing/list.h"
#include "pairing/pnp.h"
#include "winrt/iid.h"
#include "winrt/runtime.h"

namespace tavo {
namespace {

pairRows pairedSnapshot(const char* className, const guid& staticsIID, const std::string& transport,
                        const LogSink& log) {
  Result<std::string> aqs = sdkPairSelector(className, true, staticsIID);
  std::string filter = aqs ? *aqs : pairedFallbackFilter(transport);
  return queryPairSnapshot(filter, transport, "SDK paired snapshot", log);
}

}  // namespace

pairRows listBluetooth(const LogSink& log) {
  std::vector<pairedDevice> merged;
  struct source {
    std::string label;
    std::function<pairRows()> run;
  };
  const source sources[] = {
      {"Classic / cached",
       [&] { return pairedSnapshot("BluetoothDevice", iid::IBluetoothDeviceStatics2, "Classic", log); }},
      {"BLE / cached",
       [&] { return pairedSnapshot("BluetoothLEDevice", iid::IBluetoothLEDeviceStatics2, "BLE", log); }},
      {"BLE / PnP", [&] { return cachedPairedBLE(merged, log); }},
      {"Classic / discovery", [&] { return watchBluetooth("Classic", protocolFilter("Classic"), log); }},
      {"BLE / discovery", [&] { return watchBluetooth("BLE", protocolFilter("BLE"), log); }},
  };
  std::vector<Error> errs;
  for (const source& s : sources) {
    pairRows got;
    Status rt = withRT([&]() -> Status {
      got = s.run();
      return ok();
    });
    if (!rt) got.err = joinErrors(got.err, rt.error());
    merged.insert(merged.end(), got.rows.begin(), got.rows.end());
    merged = normalizePaired(merged);
    if (got.err) {
      log(s.label + ": " + got.err->text);
      errs.push_back(errorf("%s: %w", s.label, *got.err));
    }
  }

  int pairedClassic = 0, pairedBLE = 0, openClassic = 0, openBLE = 0;
  for (const pairedDevice& d : merged) {
    bool ble = d.Transport == "BLE", classic = d.Transport == "Classic";
    if (!d.Unpaired) pairedClassic += classic, pairedBLE += ble;
    else openClassic += classic, openBLE += ble;
  }
  log(fmt("Windows: сопряжены Classic=%d; BLE=%d; доступны без сопряжения Classic=%d; BLE=%d; total=%d", pairedClassic,
          pairedBLE, openClassic, openBLE, merged.size()));
  return {std::move(merged), joinErrors(errs)};
}

}  // namespace tavo
