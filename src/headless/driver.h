#pragma once
// The application without a window: the program's own commands, workers, watchdog and event
// handling on the headless Ui, ticked as the window's 33 ms timer ticks, with the operator's
// answers to message boxes and file dialogs given by a script. The command line, the fault
// matrix, the scenario tests and the benchmark all run the update through it, so they run the
// very road the window runs.
//
// The driver uses whatever platform and clock are installed (the simulated platform in a simEnv
// or a simulated program, or Windows itself); it runs on the thread that stands for the UI thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/events.h"
#include "app/session.h"
#include "base/clock.h"
#include "base/error.h"
#include "ble/device.h"
#include "devices/paired.h"
#include "headless/ui.h"

namespace tavo {

// One tick of the window's 33 ms timer on the installed clock: a 33 ms wait, then what WM_TIMER
// does (at most 300 records handled, the rings moved on); `seen` is shown each record before it is
// handled. For tests that run the shell with a session of their own.
void uiTick(scannerSession& s, const std::function<void(const uiRecord&)>& seen = nullptr);
// Ticks until cond holds, at most `limit` of clock time; returns cond().
bool tickUntil(scannerSession& s, const std::function<bool()>& cond, Duration limit,
               const std::function<void(const uiRecord&)>& seen = nullptr);

class appDriver {
 public:
  // A fresh session on `ui`, on the platform (by default through the Windows Runtime: Windows
  // itself, or the simulated runtime installed below the seam).
  explicit appDriver(headlessUi& ui, platformParts platform = winrtPlatform(),
                     std::function<bool(const question&)> ask = nullptr);
  // Lets every worker that can still end do so.
  ~appDriver();
  appDriver(const appDriver&) = delete;
  appDriver& operator=(const appDriver&) = delete;

  headlessUi& ui;
  scannerSession session;

  // Every record the UI thread takes from the queue, once the session acted on it.
  std::function<void(const uiRecord&)> onRecord;
  // Every line appended to the event log, as stored (stamp, two blanks, text, CR LF).
  std::function<void(std::string_view line)> onLog;

  // One tick of the window's timer: a 33 ms wait on the clock, then what WM_TIMER does.
  void tick();
  // Ticks until cond holds, at most `limit` of clock time; returns cond().
  bool runUntil(const std::function<bool()>& cond, Duration limit = 10min);
  // No operation runs and no worker is left.
  bool idle();

  // The operator's clicks and picks, as WM_COMMAND brings them.
  void click(int control);
  void pick(int control, int row);

  // The run ends with workers still inside platform calls that never return (after the watchdog's
  // alarm, as the window may then be closed): the driver no longer waits for them. What they may
  // still touch outlives them.
  void abandonWorkers() { abandoned_ = true; }

  // Page 2, as after a complete preparation that confirmed `scanner` in step 1 and recorded
  // `version` (an empty scanner ID: no address is expected from step 1).
  void prepared(const pairedDevice& scanner, const std::string& version);

 private:
  bool abandoned_ = false;
};

// One update as the operator runs it on page 2.
struct updateScript {
  std::string firmware;  // the BIN, as chosen in the open dialog
  bool search = true;    // the BLE search first; without it `target` is the row listed
  std::optional<device> target;
  // After the search: the row the operator picks, or why none. Unset: the search's preselection.
  std::function<Result<int>(const std::vector<device>& rows)> choose;
  // The operator's answer to each question (default: Yes to every one).
  std::function<int(const shownBox&)> answer;
  // A worker hung in a platform call may never end: after a watchdog alarm the run waits this
  // long for the worker's completion, then ends without it (the window may be closed then).
  Duration afterAlarm = 30s;
  Duration limit = 4h;  // of clock time for the whole road
  // Asked on every tick while the road waits; false ends the wait at once (the operator gave up
  // before erasing began: what still runs is left behind, as after the watchdog's alarm).
  std::function<bool()> keepWaiting;
};

struct updateReport {
  std::optional<Error> refused;  // the road stopped before the update started (why)
  std::vector<device> found;     // rows of the search
  std::optional<device> target;  // the row picked
  bool started = false;          // the questions were answered Yes and the update began
  bool done = false;             // the worker's completion record came
  std::optional<Error> err;      // its error; none: the update succeeded
  bool flashTouched = false;     // flash may have been written
  bool alarm = false;            // the preflight watchdog fired
  std::string alarmStage;
  int attempts = 0;                     // connection attempts
  std::optional<Error> searchError;     // what ended the search, if anything did
  std::optional<bool> rebootConfirmed;  // of the completion record
  int linkLosses = 0;                   // links lost once erasing began
  int resumes = 0;                      // of them, resumed
  bool gaveUp = false;                  // keepWaiting ended the road
  TimePoint searchedAt{}, startedAt{}, doneAt{}, alarmAt{};
  std::vector<shownBox> boxes;  // every box shown, in order
};

updateReport runUpdate(appDriver& d, const updateScript& s);

// Fills `r` from one record its session took: the attempts, the end, the alarm, the search's error.
void recordRoad(updateReport& r, const uiRecord& rec);
// Once the update started: ticks until the worker ended or the alarm fired (or `waiting` says no
// more), then, after an alarm, up to `afterAlarm` for the worker, then until every worker ended.
void awaitUpdate(appDriver& d, updateReport& r, Duration afterAlarm, TimePoint end,
                 const std::function<bool()>& waiting);

// Runs each body on a thread of its own (each stands for a UI thread of its own: a station's
// sessions) and returns when all have returned; the caller waits on the clock, so a simulated
// clock moves while they run.
void runTogether(std::vector<std::function<void()>> bodies);

}  // namespace tavo
