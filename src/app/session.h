#pragma once
// One scanner's road through the program: the preparation, the BLE search and the update, as one
// object. It owns everything an update needs — the target and the BIN (appState), its workers (the
// search, the pairing workers, the OTA worker and its teardowns, the preflight watchdog), its event
// queue and log, its flags — and reaches the platform through its platformParts and the operator
// through its front end. Several can run in one process; nothing of their road is shared. The
// window owns one; the command line one per unit it updates.
//
// A front end drives it by calls (the commands of app/commands.h for the window's controls;
// startScan, startUpdate, interruptUpdate, assumePrepared for a front end without them), is told
// what happens by its observers, and never writes its state.

#include <functional>
#include <memory>

#include "app/events.h"
#include "app/ops.h"
#include "app/prep_state.h"
#include "app/questions.h"
#include "app/state.h"
#include "app/ui.h"
#include "base/clock.h"
#include "base/workers.h"
#include "update/teardown.h"

namespace tavo {

// How a front end shows what the controls cannot: the Ui seam, and the window's own drawing (the
// search rings, the theme) and input method. An empty callback does nothing. UI thread.
struct frontEnd {
  Ui* ui = nullptr;
  // The "Поиск BLE" ring: started at a time, ended (completed or not) at a time.
  std::function<void(TimePoint)> bleSearchStarted;
  std::function<void(bool completed, TimePoint)> bleSearchEnded;
  // The "Поиск" ring: a listing started at a time (expected to take 45 s, shown up to 95 %); a
  // listing ended, completed or not; ended and not completed also stands for "reset to zero".
  std::function<void(TimePoint)> pairSearchStarted;
  std::function<void(bool completed, TimePoint)> pairSearchEnded;
  std::function<void(TimePoint)> updateSearchRings;
  std::function<void()> toggleTheme;
  // Detaches the input method from the version field.
  std::function<void()> disableVersionIME;
  // Answers a question itself (the command line, from its options or the terminal); unset: a Yes/No
  // box on the Ui.
  std::function<bool(const question&)> ask;
};

// What a front end is told of a session's road, on its UI thread. An empty callback is not called.
struct sessionObserver {
  // Every record the UI thread takes from the queue, once the session has acted on it.
  std::function<void(const uiRecord&)> record;
  // Every line appended to the event log, as stored (stamp, two blanks, text, CR LF).
  std::function<void(std::string_view line)> line;
  // Every question asked, and its answer.
  std::function<void(const question&, bool yes)> asked;
};

struct scannerSession {
  scannerSession(frontEnd front, platformParts platform);
  scannerSession(const scannerSession&) = delete;
  scannerSession& operator=(const scannerSession&) = delete;

  Ui& ui() const { return *front.ui; }
  // What its workers report through.
  eventPoster poster() const { return {events}; }

  frontEnd front;
  platformParts platform;
  std::vector<sessionObserver> observers;
  // Shared with the workers: a worker hung in a platform call may outlive the session.
  std::shared_ptr<uiQueue> events = std::make_shared<uiQueue>(uiQueueCapacity);
  std::shared_ptr<workerSet> workers = std::make_shared<workerSet>();
  std::shared_ptr<teardownBook> teardowns = std::make_shared<teardownBook>();
  appState app;
  prepState prep;
};

// Tells the session's observers of its road from now on.
inline void observe(scannerSession& s, sessionObserver o) { s.observers.push_back(std::move(o)); }

// Derived conditions.
bool ready(const scannerSession& s);  // the preparation is complete
inline bool page2Open(const scannerSession& s) { return s.app.currentPage == 2; }
// An operation runs (a listing, a pairing, the search, an update).
inline bool busy(const scannerSession& s) { return s.app.busy; }
// The rows of the last BLE search, as listed; and the one it preselected (the scanner of step 1),
// if any.
inline const std::vector<device>& searchRows(const scannerSession& s) { return s.app.bleDevices; }
std::optional<int> preselectedRow(scannerSession& s);
// Workers of the session whose task has not returned (one may be hung inside a platform call).
inline int runningWorkers(const scannerSession& s) { return s.workers->running(); }
// Teardowns of the address's links that have not returned: Windows may still hold the link.
inline int unfinishedTeardowns(const scannerSession& s, uint64_t address) { return s.teardowns->unfinished(address); }

}  // namespace tavo
