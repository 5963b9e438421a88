#include "ble/table.h"

namespace tavo {

bool scanTable::count(bool addressRead, uint64_t address) {
  std::lock_guard lk(mu_);
  ++received_;
  if (addressRead && address != 0) return true;
  ++invalid_;
  return false;
}

void scanTable::put(const device& d) {
  std::lock_guard lk(mu_);
  if (!accepting_) return;
  if (rows_.size() >= maxScanDevices && !rows_.contains(d.Address)) {
    ++refused_;
    return;
  }
  auto [it, added] = rows_.try_emplace(d.Address, d);
  if (!added) mergeInto(it->second, d);
  it->second.Remembered = false;
}

bool scanTable::has(uint64_t address) {
  std::lock_guard lk(mu_);
  return rows_.contains(address);
}

scanTable::collected scanTable::collect() {
  std::lock_guard lk(mu_);
  accepting_ = false;
  collected c{{}, received_, invalid_, refused_};
  c.devices.reserve(rows_.size());
  for (auto& [addr, d] : rows_) c.devices.push_back(d);
  return c;
}

}  // namespace tavo
