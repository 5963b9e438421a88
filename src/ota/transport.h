#pragma once
// What the update procedure needs of a link to the module: the block size it may send now, a
// request answered by one notification, and a write that awaits no answer.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"

namespace tavo {

// What every transport's Request fails with when no answer came within its limit.
std::string unansweredText(std::string_view label, Duration limit);

class otaTransport {
 public:
  virtual ~otaTransport() = default;
  // Image bytes one WRITE_DATA frame may carry right now.
  virtual Result<int> Payload() = 0;
  // Sends frame and returns the first answer that arrives after the send, within limit
  // (otherwise the error unansweredText). label is the command's name, for the transport's own
  // log and error texts.
  virtual Result<std::vector<uint8_t>> Request(std::span<const uint8_t> frame, std::string_view label,
                                               Duration limit) = 0;
  // Sends frame without awaiting an answer; fails also when limit passes.
  virtual Status Write(std::span<const uint8_t> frame, std::string_view label, Duration limit) = 0;
  // Whether the link to the module is up, where the transport can tell (none: it cannot).
  virtual std::optional<bool> Connected() { return std::nullopt; }
};

}  // namespace tavo
