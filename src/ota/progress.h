#pragma once
// Where an update stands, as a value: the stage, its percentage and the numbers that go with it.
// The procedure, the worker and its reconnection report it; the progress line's text is made from
// it where it is shown (update/texts.h), never read back.

#include <cstdint>
#include <functional>

namespace tavo {

enum class updateStage : uint8_t {
  prepare,          // the module's parameters are asked for
  connect,          // a connection attempt (attempt of connectAttempts)
  connectUncached,  // one more connection that reads the characteristics uncached
  linkLost,         // the link was lost once erasing began: waiting for the scanner (secondsLeft)
  reconnect,        // a connection attempt of a resumption (attempt of connectAttempts)
  erase,            // page erases
  write,            // data frames: written of total (both 0 where the stage begins)
  reboot,           // REBOOT is being sent
  rebootSent,       // the module has REBOOT
};

struct otaProgress {
  updateStage stage = updateStage::prepare;
  int percent = 0;
  uint64_t written = 0;  // write: image bytes answered (0 with total 0: the stage begins)
  uint64_t total = 0;
  int attempt = 0;       // connect, reconnect: 1 to connectAttempts
  int secondsLeft = 0;   // linkLost: of the wait for the scanner's advertisement
  uint64_t address = 0;  // linkLost: the scanner waited for

  friend bool operator==(const otaProgress&, const otaProgress&) = default;
};

using ProgressSink = std::function<void(const otaProgress&)>;

}  // namespace tavo
