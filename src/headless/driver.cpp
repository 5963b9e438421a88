#include "headless/driver.h"

#include <algorithm>

#include "app/commands.h"
#include "app/handle.h"
#include "app/preparation_flow.h"
#include "app/state.h"
#include "app/wiring.h"
#include "app/workers.h"
#include "base/text.h"

namespace tavo {

void uiTick(const std::function<void(const uiEvent&)>& seen) {
  clock().sleepFor(33ms);
  handleEvents(seen);
  if (app().hooks.updateSearchRings) app().hooks.updateSearchRings(clock().now());
}

bool tickUntil(const std::function<bool()>& cond, Duration limit, const std::function<void(const uiEvent&)>& seen) {
  const TimePoint end = clock().now() + limit;
  while (!cond() && clock().now() < end) uiTick(seen);
  return cond();
}

appDriver::appDriver(headlessUi& u) : ui(u) {
  while (uiEvents().tryTake()) {
  }
  resetApp(ui);
  resetPrep();
  installPrepHooks();
  installPlatformHooks(app().hooks);
}

appDriver::~appDriver() {
  // A worker that can still end must not outlive the application state it reports to.
  if (!abandoned_) runUntil([] { return runningWorkers() == 0; }, 10min);
  joinEndedWorkers();
  while (uiEvents().tryTake()) {
  }
  ui.onBox = nullptr;
}

void appDriver::tick() {
  uiTick(onRecord);
  flushLog();
}

bool appDriver::runUntil(const std::function<bool()>& cond, Duration limit) {
  const TimePoint end = clock().now() + limit;
  while (!cond() && clock().now() < end) tick();
  return cond();
}

bool appDriver::idle() { return !app().busy && runningWorkers() == 0; }

void appDriver::click(int control) {
  onCommand(control, note::clicked);
  flushLog();
}

void appDriver::pick(int control, int row) {
  ui.pick(control, row);
  onCommand(control, note::selChange);
  flushLog();
}

void appDriver::prepared(const pairedDevice& scanner, const std::string& version) {
  preparation& p = prep().preparation;
  const std::string id = scanner.ID.empty() ? std::string("-") : scanner.ID;
  p.confirmPair(id);
  p.record(version);
  p.confirmClose();
  p.confirmUnpaired();
  p.confirmHID();
  app().confirmedScanner = scanner;
  showPage(2);
  flushLog();
}

void appDriver::flushLog() {
  const std::string& log = app().fullLog;
  if (log.size() < logShown_) logShown_ = 0;  // the log was cleared
  while (logShown_ < log.size()) {
    size_t end = log.find("\r\n", logShown_);
    if (end == std::string::npos) break;
    end += 2;
    if (onLog) onLog(std::string_view(log).substr(logShown_, end - logShown_));
    logShown_ = end;
  }
}

namespace {

int defaultAnswer(const shownBox& b) {
  const uint32_t kind = b.flags & 0xF;
  return kind == mb::yesNo || kind == mb::yesNoCancel ? button::yes : button::ok;
}

}  // namespace

updateReport runUpdate(appDriver& d, const updateScript& s) {
  updateReport r;
  const TimePoint end = clock().now() + s.limit;
  auto observer = d.onRecord;
  d.onRecord = [&](const uiEvent& e) {
    if (e.kind == kind::log && e.text.starts_with("Connect ") && e.text.find(", attempt ") != std::string::npos)
      ++r.attempts;
    if (e.kind == kind::otaDone) {
      r.done = true;
      r.err = e.err;
      r.touched = e.destructive;
      r.doneAt = e.at;
    }
    if (e.kind == kind::otaPreflightTimeout) {
      r.alarm = true;
      r.alarmStage = e.text;
      r.alarmAt = e.at;
    }
    if (observer) observer(e);
  };
  struct restore {
    appDriver& d;
    std::function<void(const uiEvent&)> was;
    ~restore() { d.onRecord = std::move(was); }
  } restoreObserver{d, observer};
  // What the log said before the box comes first.
  d.ui.onBox = [&d, answer = s.answer ? s.answer : defaultAnswer](const shownBox& b) {
    d.flushLog();
    return answer(b);
  };
  const size_t boxesBefore = d.ui.boxes.size();
  auto finish = [&]() -> updateReport& {
    r.boxes.assign(d.ui.boxes.begin() + std::ptrdiff_t(boxesBefore), d.ui.boxes.end());
    return r;
  };

  int row = -1;
  if (s.search) {
    d.click(ctl::bleSearch);
    if (!d.runUntil([] { return !app().busy; }, end - clock().now())) {
      r.refused = makeError("the BLE search did not end");
      return finish();
    }
    r.found = app().bleDevices;
    r.searchedAt = clock().now();
    if (s.choose) {
      Result<int> picked = s.choose(app().bleDevices);
      if (!picked) {
        r.refused = picked.error();
        return finish();
      }
      row = *picked;
    } else if (app().bleListPicked) {
      row = d.ui.comboSelection(ctl::bleList);
    }
  } else if (s.target) {
    // The row as a finished search would have listed it.
    app().bleDevices.push_back(*s.target);
    row = d.ui.comboAdd(ctl::bleList, s.target->Label());
  }
  if (row < 0 || row >= int(app().bleDevices.size())) {
    r.refused = makeError("the search preselected no target");
    return finish();
  }
  if (!app().bleListPicked || d.ui.comboSelection(ctl::bleList) != row) d.pick(ctl::bleList, row);
  r.target = app().bleDevices[size_t(row)];

  d.ui.dialogAnswers.push_back({s.firmware, 0});
  d.click(ctl::browse);
  if (app().firmwarePath != s.firmware) {
    r.refused = makeError(d.ui.boxes.size() > boxesBefore ? d.ui.boxes.back().text : "the BIN was not taken");
    return finish();
  }

  d.click(ctl::startOTA);
  r.started = app().busy;
  if (!r.started) {
    r.refused = makeError("the update was not confirmed");
    return finish();
  }
  r.startedAt = clock().now();
  d.runUntil([&] { return r.done || r.alarm; }, end - clock().now());
  if (r.alarm && !r.done) d.runUntil([&] { return r.done; }, std::min(s.afterAlarm, end - clock().now()));
  if (r.done) d.runUntil(appDriver::idle, 1min);
  return finish();
}

}  // namespace tavo
