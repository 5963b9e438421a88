#include "bluez/ops.h"

#include <algorithm>
#include <utility>

#include "app/log.h"
#include "bluez/link.h"
#include "bluez/scan.h"

namespace tavo::bluez {
namespace {

constexpr const char* noPairing = "BlueZ: сопряжение выполняется в Windows; на BlueZ программа его не выполняет";

// A link that gives its adapter's place back when it closes (or goes without closing).
class countedLink final : public otaLink {
 public:
  countedLink(std::unique_ptr<otaLink> l, std::shared_ptr<adapterLoad> load, size_t at)
      : l_(std::move(l)), load_(std::move(load)), at_(at) {}
  ~countedLink() override {
    l_.reset();
    release();
  }
  Result<int> Payload() override { return l_->Payload(); }
  Result<std::vector<uint8_t>> Request(std::span<const uint8_t> f, std::string_view label, Duration d) override {
    return l_->Request(f, label, d);
  }
  Status Write(std::span<const uint8_t> f, std::string_view label, Duration d) override {
    return l_->Write(f, label, d);
  }
  std::optional<bool> Connected() override { return l_->Connected(); }
  bool Uncached() const override { return l_->Uncached(); }
  void Close(const LogSink& log, const releaseStep& step) override {
    l_->Close(log, step);
    release();
  }

 private:
  void release() {
    if (std::exchange(released_, true)) return;
    std::lock_guard lk(load_->mu);
    --load_->open[at_];
  }
  std::unique_ptr<otaLink> l_;
  std::shared_ptr<adapterLoad> load_;
  size_t at_;
  bool released_ = false;
};

// A worker's body runs as it is; nothing keeps the PC awake or asks for a finer timer (logind's
// inhibitors would be the place for the first).
class bluezSystem final : public systemOps {
 public:
  Status withRT(const std::function<Status()>& body) override { return body(); }
  void setExecutionState(uint32_t) override {}
  bool beginTimerPeriod(uint32_t) override { return false; }
  void endTimerPeriod(uint32_t) override {}
  Status writeFile(const std::string& path, std::string_view bytes) override { return tavo::writeFile(path, bytes); }
};

class bluezPairing final : public pairingOps {
 public:
  pairRows listBluetooth(const LogSink&) override { return {{}, makeError(errc::platform, noPairing)}; }
  pairOutcome ensureBluetoothPair(const pairedDevice&, bool, const LogSink&) override {
    return {-1, makeError(errc::platform, noPairing)};
  }
  pairOutcome unpairBluetooth(const pairedDevice&, const LogSink&) override {
    return {-1, makeError(errc::platform, noPairing)};
  }
};

}  // namespace

platformParts bluezPlatform(const std::string& adapters) {
  return {std::make_shared<bluezLink>(adapters), std::make_shared<bluezPairing>(), std::make_shared<bluezSystem>()};
}

bluezLink::bluezLink(const std::string& adapters) {
  for (size_t at = 0; at <= adapters.size();) {
    const size_t comma = std::min(adapters.find(',', at), adapters.size());
    load_->names.push_back(adapters.substr(at, comma - at));
    at = comma + 1;
  }
  load_->open.assign(load_->names.size(), 0);
}

scanResult bluezLink::scan(Duration d, const LogSink& log, const std::function<bool()>& stop) {
  return scanBlueZ(load_->names.front(), d, log, stop);
}

Result<std::unique_ptr<otaLink>> bluezLink::openOTA(const device& target, linkOptions o, const LogSink& log,
                                                    const LogSink& eventLog) {
  size_t at = 0;
  {
    std::lock_guard lk(load_->mu);
    at = size_t(std::ranges::min_element(load_->open) - load_->open.begin());
    ++load_->open[at];
  }
  auto free = [&] {
    std::lock_guard lk(load_->mu);
    --load_->open[at];
  };
  // A link that failed half-way is closed by its taker; its place is free once the open returned.
  auto conn = openBlueZ(load_->names[at], target, std::move(o), log, eventLog);
  if (!conn) {
    free();
    return fail(conn.error());
  }
  return std::unique_ptr<otaLink>(new countedLink(std::move(*conn), load_, at));
}

}  // namespace tavo::bluez
