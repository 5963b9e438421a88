#pragma once
// What the update procedure needs of a link to the module: the block size it may send now, a
// request answered by one notification, and a write that awaits no answer.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/sinks.h"

namespace tavo {

// What every transport's Request fails with when no answer came within its limit: this text, with
// the code errc::unanswered.
std::string unansweredText(std::string_view label, Duration limit);
Error unansweredError(std::string_view label, Duration limit);

class otaTransport {
 public:
  virtual ~otaTransport() = default;
  // Image bytes one WRITE_DATA frame may carry right now.
  virtual Result<int> Payload() = 0;
  // Sends frame and returns the first answer that arrives after the send, within limit
  // (otherwise unansweredError). label is the command's name, for the transport's own
  // log and error texts.
  virtual Result<std::vector<uint8_t>> Request(std::span<const uint8_t> frame, std::string_view label,
                                               Duration limit) = 0;
  // Sends frame without awaiting an answer; fails also when limit passes.
  virtual Status Write(std::span<const uint8_t> frame, std::string_view label, Duration limit) = 0;
  // Whether the link to the module is up, where the transport can tell (none: it cannot).
  virtual std::optional<bool> Connected() { return std::nullopt; }
};

// A transport over a link that was opened and must be closed.
class otaLink : public otaTransport {
 public:
  // Ends the link, once, logging through `log` and naming each release call to `step` before it
  // makes it (which one hangs, if one does).
  virtual void Close(const LogSink& log, const std::function<void(const char* call)>& step) = 0;
  // True when the link read the module's GATT database uncached.
  virtual bool Uncached() const { return false; }
  // Windows 11: asks for ThroughputOptimized now, if the link has not yet (a station's link, once
  // the radio has room). From the thread that uses the link.
  virtual void PreferThroughput() {}
};

}  // namespace tavo
