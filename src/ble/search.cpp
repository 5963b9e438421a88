#include "ble/search.h"

#include <algorithm>

namespace tavo {

bool needSecondPass(const scanResult& first, uint64_t expected) {
  if (first.err || first.devices.empty()) return true;
  if (expected == 0) return false;
  return std::none_of(first.devices.begin(), first.devices.end(),
                      [&](const device& d) { return !d.Remembered && d.Address == expected; });
}

scanResult searchBLE(const ScanFn& scan, uint64_t expected, const LogSink& log,
                     const std::function<void(Duration)>& sleep) {
  scanResult r = scan(firstPassTime);
  if (!needSecondPass(r, expected)) return r;
  if (r.err) log("BLE: первый проход: " + r.err->text);
  log("BLE: сканер не найден или поиск неполный. Повторный активный поиск (10 с).");
  sleep(passPause);
  scanResult second = scan(secondPassTime);
  return {mergeAdvertisements(r.devices, second.devices), std::move(second.err)};
}

}  // namespace tavo
