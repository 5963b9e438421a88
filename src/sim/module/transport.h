#pragma once
// An otaTransport that carries frames straight to a scannerModule in the same process: the test
// peer of the update procedure. Answers arrive by the process clock (tavo::clock()), so a late
// answer costs simulated time only when a simulated clock is installed.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/sinks.h"
#include "ota/transport.h"
#include "sim/module/module.h"

namespace tavo {

// A send that fails with `err`; matched like moduleFault (nth among frames of the opcode, or
// among all frames when no opcode is given). delivered: the module got the frame all the same.
struct transportFault {
  std::optional<uint8_t> command;
  std::optional<int> nth;
  Error err;
  bool delivered = false;
};

struct transportScript {
  // Successive answers of Payload(); the last one repeats.
  std::vector<Result<int>> payloads{235};
  std::vector<transportFault> faults;
  LogSink frameLog;  // when set: every frame sent and every answer taken, as hex
};

class moduleTransport final : public otaTransport {
 public:
  explicit moduleTransport(scannerModule& m, transportScript s = {}) : m_(m), s_(std::move(s)) {}

  Result<int> Payload() override;
  Result<std::vector<uint8_t>> Request(std::span<const uint8_t> frame, std::string_view label, Duration limit) override;
  Status Write(std::span<const uint8_t> frame, std::string_view label, Duration limit) override;

  int payloadCalls() const { return payloadCalls_; }

 private:
  // Sends frame unless a fault stops it; the fault's error, if any.
  std::optional<Error> send(std::span<const uint8_t> frame, std::string_view label);

  scannerModule& m_;
  transportScript s_;
  int payloadCalls_ = 0;
  std::vector<std::pair<TimePoint, std::vector<uint8_t>>> pending_;  // notifications in flight
  std::map<uint8_t, int> seen_;
  int total_ = 0;
};

}  // namespace tavo
