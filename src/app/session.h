#pragma once
// One scanner's road through the program: the preparation, the BLE search and the update, as one
// object. It owns everything an update needs — the target and the BIN (appState), its workers (the
// search, the pairing workers, the OTA worker and its teardowns, the preflight watchdog), its event
// queue and log, its flags — and reaches the platform through platformOps and the operator through
// its front end. Several can run in one process; nothing of their road is shared. The window owns
// one; the command line one per unit it updates.

#include <functional>
#include <memory>

#include "app/events.h"
#include "app/ops.h"
#include "app/prep_state.h"
#include "app/state.h"
#include "app/teardown.h"
#include "app/ui.h"
#include "app/workers.h"
#include "base/clock.h"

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
};

struct otaSession {
  otaSession(frontEnd front, std::shared_ptr<platformOps> ops);
  otaSession(const otaSession&) = delete;
  otaSession& operator=(const otaSession&) = delete;

  Ui& ui() const { return *front.ui; }
  // What its workers report through.
  eventPoster poster() const { return {events}; }

  frontEnd front;
  std::shared_ptr<platformOps> ops;
  // Shared with the workers: a worker hung in a platform call may outlive the session.
  std::shared_ptr<uiQueue> events = std::make_shared<uiQueue>(uiQueueCapacity);
  std::shared_ptr<workerSet> workers = std::make_shared<workerSet>();
  std::shared_ptr<teardownBook> teardowns = std::make_shared<teardownBook>();
  appState app;
  prepState prep;
};

// Derived conditions.
bool ready(const otaSession& s);  // the preparation is complete
inline bool page2Open(const otaSession& s) { return s.app.currentPage == 2; }

}  // namespace tavo
