#pragma once
// What Ctrl+C and the termination signals do to a running update. Before erasing began a run may
// end at once: the module's flash is untouched. Once it began, a lone Ctrl+C only warns (stopping
// now leaves the module half-written); a second one within 5 s, or a termination signal, stops the
// update at its next frame boundary. Times come from the operator's clock, passed in.

#include <chrono>
#include <optional>

namespace tavo {

inline constexpr std::chrono::seconds secondInterruptWindow{5};

enum class interruptAction {
  none,
  endBeforeErase,  // end the run now: nothing was erased, and nothing will be
  warn,            // tell the operator what a second Ctrl+C would do
  stopAtBoundary,  // stop the update at its next frame boundary (the module needs a new update)
};

class interruptPolicy {
 public:
  using time = std::chrono::steady_clock::time_point;
  // One Ctrl+C (terminate: false) or termination signal (true) arrived at `now`; `flashing`:
  // erasing was permitted to the running update.
  interruptAction onSignal(bool terminate, bool flashing, time now);

 private:
  std::optional<time> warnedAt_;
};

}  // namespace tavo

#include <atomic>
#include <mutex>
#include <string>

namespace tavo {

class consoleView;
struct interruptSignals;
struct otaSession;

// The signals of the process as each running unit sees them: every unit acts on every signal
// for its own update (a station's units may be at different stages); the warning is printed once.
class interruptHub {
 public:
  interruptHub(interruptSignals* signals, consoleView& view) : signals_(signals), view_(view) {}

  // One unit's view of the signals.
  struct unit {
    int interrupts = 0;  // signals acted on
    bool terminated = false;
    interruptPolicy policy;
    bool interrupted = false;  // the unit's run was stopped by a signal
    bool endNow = false;       // it stopped before erasing: the road no longer waits
    bool flashing = false;     // counted in the signals' flashing
  };
  // On a unit's UI thread, every tick: acts on the signals that came since the last poll, and
  // counts the unit in the signals' flashing while its flash is being erased or written. False
  // when the road should stop waiting (the run ended before erasing began).
  bool poll(unit& u, otaSession& s);
  // The unit's road is over: it no longer counts as flashing.
  void finished(unit& u);
  // The same where no update runs (a station's search for the next unit): any signal ends it.
  bool pollIdle(unit& u);
  // A signal came before any unit started (during the BIN checks or a question).
  bool any() const;

 private:
  void countFlashing(unit& u, bool now);

  interruptSignals* signals_;
  consoleView& view_;
  std::mutex mu_;
  int warnedFor_ = 0;  // the last interrupt the warning was printed for
};

}  // namespace tavo
