// Advertisements as the radio brings them: any addresses (0, repeated, failing to read), any
// address types, names of any bytes, service lists of any length with the OTA service anywhere,
// plain reports and scan responses in any order. One scan of the simulated watcher must give one
// row per readable non-zero address, marked OTA exactly when some report of it listed the
// service among its first 256 entries, in list order, with nothing of the platform left behind.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <map>

#include "ble/device.h"
#include "ble/scan.h"
#include "check.h"
#include "sim/ble/world.h"
#include "sim/rt/env.h"
#include "sim/rt/ledger.h"
#include "winrt/iid.h"
#include "winrt/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavo;
  FuzzedDataProvider in(data, size);
  sim::simEnv env;
  sim::watcherPlan plan;
  std::map<uint64_t, bool> expected;  // address -> OTA
  const size_t n = in.ConsumeIntegralInRange<size_t>(0, 6);
  for (size_t i = 0; i < n; ++i) {
    sim::advert a;
    a.at = std::chrono::milliseconds(in.ConsumeIntegralInRange<int>(0, 900));
    a.address =
        in.ConsumeBool() ? in.ConsumeIntegralInRange<uint64_t>(0, 3) : in.ConsumeIntegral<uint64_t>() & 0xFFFFFFFFFFFF;
    a.addressType = in.ConsumeIntegralInRange<int32_t>(0, 3);
    a.name = in.ConsumeRandomLengthString(40);
    a.nameInScanResponse = in.ConsumeBool();
    a.rssi = in.ConsumeIntegral<int16_t>();
    a.addressFails = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    a.noArgs2 = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    auto uuids = [&] {
      std::vector<guid> list(in.ConsumeIntegralInRange<size_t>(0, in.ConsumeBool() ? 3 : 300),
                             G("0000180f-0000-1000-8000-00805f9b34fb"));
      if (!list.empty() && in.ConsumeBool())
        list[in.ConsumeIntegralInRange<size_t>(0, list.size() - 1)] = otaServiceUUID;
      return list;
    };
    a.uuids = uuids();
    a.scanResponseUuids = uuids();
    auto within = [](const std::vector<guid>& l) {
      return std::find(l.begin(), l.begin() + std::ptrdiff_t(std::min<size_t>(l.size(), 256)), otaServiceUUID) !=
             l.begin() + std::ptrdiff_t(std::min<size_t>(l.size(), 256));
    };
    if (!a.addressFails && a.address != 0) {
      bool& ota = expected[a.address];
      ota = ota || within(a.uuids) || within(a.scanResponseUuids);
    }
    plan.adverts.push_back(std::move(a));
  }

  scanResult r;
  {
    sim::bleWorld world({plan, {}});
    Status s = withRT([&] {
      r = scanBLE(1s, [](const std::string& line) { FUZZ_CHECK(!line.empty()); });
      return ok();
    });
    FUZZ_CHECK(s.has_value());
    FUZZ_CHECK(world.liveSubscriptions() == 0);
  }
  FUZZ_CHECK(!r.err);
  FUZZ_CHECK(r.devices.size() == expected.size());
  for (size_t i = 0; i < r.devices.size(); ++i) {
    const device& d = r.devices[i];
    FUZZ_CHECK(expected.contains(d.Address) && expected[d.Address] == d.OTA && !d.Remembered);
    FUZZ_CHECK(d.AddressType >= 0 && d.AddressType <= 3);
    if (i > 0) FUZZ_CHECK(deviceBefore(r.devices[i - 1], d));
  }
  FUZZ_CHECK(sim::ledgerReport().empty());
  return 0;
}
