#pragma once
// What Ctrl+C and the termination signals do to a run of one unit or of a station. Before any
// unit began erasing the run ends at once: nothing was touched. Once one began, the first Ctrl+C
// stops what has not begun erasing (no further unit starts, the search ends, units still
// connecting stop with their modules untouched) and says so; the units being written go on. A
// second Ctrl+C within 5 s of that warning, or a termination signal, stops those at their next
// frame boundary: their modules are then half-written and need a new update. Times come from the
// operator's clock, passed in.

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tavo {

inline constexpr std::chrono::seconds secondInterruptWindow{5};

// How far the signals stop the run.
enum class stopLevel {
  none,
  beforeErase,  // nothing new starts; what has not begun erasing stops, untouched
  atBoundary,   // every update also stops at its next frame boundary
};

// The decision of one signal.
struct interruptDecision {
  stopLevel level = stopLevel::none;
  bool warn = false;  // tell the operator what a second Ctrl+C would do
};

class interruptPolicy {
 public:
  using time = std::chrono::steady_clock::time_point;
  // One Ctrl+C (terminate: false) or termination signal (true) arrived at `now`, with `flashing`
  // updates being erased or written.
  interruptDecision onSignal(bool terminate, int flashing, time now);

 private:
  stopLevel level_ = stopLevel::none;
  std::optional<time> warnedAt_;
};

class consoleView;
struct interruptSignals;
struct scannerSession;

// The signals of the process as the run's units see them: one policy for the whole run, applied
// by each unit to its own session on its own UI thread. Any thread.
class interruptHub {
 public:
  interruptHub(interruptSignals* signals, consoleView& view, bool station)
      : signals_(signals), view_(view), station_(station) {}

  // One unit's view of the signals.
  struct unit {
    bool interrupted = false;  // the unit's update was stopped by a signal
    bool endNow = false;       // it stopped before erasing: the road no longer waits
    bool askedBeforeErase = false;
    bool stoppedAtBoundary = false;
  };
  // On a unit's UI thread, every tick: acts on the signals that came since the last poll. False
  // when the road should stop waiting (its update ended before erasing began, or none runs yet).
  bool poll(unit& u, scannerSession& s);
  // The unit's road has ended: it is no longer counted among those being written.
  void ended(const unit& u);
  // A signal asked the run to stop: no further unit starts, no search goes on.
  bool stopping();

 private:
  void updateLocked();
  int flashingLocked() const;
  interruptSignals* signals_;
  consoleView& view_;
  bool station_;
  std::mutex mu_;
  interruptPolicy policy_;
  int handled_ = 0;  // Ctrl+C acted on
  bool terminated_ = false;
  stopLevel level_ = stopLevel::none;
  std::string reason_;
  std::map<const unit*, bool> flashing_;  // each unit's last look: erasing or writing
};

}  // namespace tavo
