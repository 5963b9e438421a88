#pragma once
// The platform's operations answered by the test: each one a function the test sets. One that is
// not set answers as a platform without it: the scan and the link fail, the apartment only runs
// the body, nothing is kept awake, no timer period is granted, files go to the file system, the
// pairing operations fail.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/log.h"
#include "app/ops.h"

namespace tavo::test {

class scriptedOps final : public linkOps, public pairingOps, public systemOps {
 public:
  std::function<scanResult(Duration, const LogSink&)> onScan;
  std::function<Result<std::unique_ptr<otaLink>>(const device&, linkOptions, const LogSink& log,
                                                 const LogSink& eventLog)>
      onOpen;
  std::function<Status(const std::function<Status()>&)> onWithRT;
  std::function<void(uint32_t)> onExecutionState;
  std::function<bool(uint32_t)> onBeginTimer;
  std::function<void(uint32_t)> onEndTimer;
  std::function<Status(const std::string&, std::string_view)> onWriteFile;
  std::function<pairRows(const LogSink&)> onList;
  std::function<pairOutcome(const pairedDevice&, bool allowPairing, const LogSink&)> onPair;
  std::function<pairOutcome(const pairedDevice&, const LogSink&)> onUnpair;

  scanResult scan(Duration d, const LogSink& log, const std::function<bool()>&) override {
    return onScan ? onScan(d, log) : scanResult{.err = makeError("no scan scripted")};
  }
  Result<std::unique_ptr<otaLink>> openOTA(const device& t, linkOptions o, const LogSink& log,
                                           const LogSink& eventLog) override {
    if (!onOpen) return fail("no link scripted");
    return onOpen(t, o, log, eventLog);
  }
  Status withRT(const std::function<Status()>& body) override { return onWithRT ? onWithRT(body) : body(); }
  void setExecutionState(uint32_t flags) override {
    if (onExecutionState) onExecutionState(flags);
  }
  bool beginTimerPeriod(uint32_t ms) override { return onBeginTimer && onBeginTimer(ms); }
  void endTimerPeriod(uint32_t ms) override {
    if (onEndTimer) onEndTimer(ms);
  }
  Status writeFile(const std::string& path, std::string_view bytes) override {
    return onWriteFile ? onWriteFile(path, bytes) : tavo::writeFile(path, bytes);
  }
  pairRows listBluetooth(const LogSink& log) override {
    return onList ? onList(log) : pairRows{.err = makeError("no listing scripted")};
  }
  pairOutcome ensureBluetoothPair(const pairedDevice& d, bool allow, const LogSink& log) override {
    return onPair ? onPair(d, allow, log) : pairOutcome{.err = makeError("no pairing scripted")};
  }
  pairOutcome unpairBluetooth(const pairedDevice& d, const LogSink& log) override {
    return onUnpair ? onUnpair(d, log) : pairOutcome{.err = makeError("no unpairing scripted")};
  }
};

// A session's platform answered by one script.
inline platformParts partsOf(const std::shared_ptr<scriptedOps>& ops) { return {ops, ops, ops}; }

// A link over a transport, closed by `close` (a test's own record of the teardown).
class scriptedLink final : public otaLink {
 public:
  scriptedLink(std::unique_ptr<otaTransport> t, std::function<void(const LogSink&, const releaseStep&)> close,
               bool uncached = false)
      : t_(std::move(t)), close_(std::move(close)), uncached_(uncached) {}
  Result<int> Payload() override { return t_->Payload(); }
  Result<std::vector<uint8_t>> Request(std::span<const uint8_t> f, std::string_view l, Duration d) override {
    return t_->Request(f, l, d);
  }
  Status Write(std::span<const uint8_t> f, std::string_view l, Duration d) override { return t_->Write(f, l, d); }
  std::optional<bool> Connected() override { return t_->Connected(); }
  void Close(const LogSink& log, const releaseStep& step) override {
    if (close_) std::exchange(close_, nullptr)(log, step);
  }
  bool Uncached() const override { return uncached_; }

 private:
  std::unique_ptr<otaTransport> t_;
  std::function<void(const LogSink&, const releaseStep&)> close_;
  bool uncached_;
};

}  // namespace tavo::test
