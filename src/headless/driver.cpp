#include "headless/driver.h"

#include <algorithm>
#include <memory>
#include <thread>

#include "app/commands.h"
#include "app/handle.h"
#include "app/preparation_flow.h"
#include "base/text.h"

namespace tavo {

void uiTick(otaSession& s, const std::function<void(const uiRecord&)>& seen) {
  clock().sleepFor(33ms);
  handleEvents(s, seen);
  if (s.front.updateSearchRings) s.front.updateSearchRings(clock().now());
}

bool tickUntil(otaSession& s, const std::function<bool()>& cond, Duration limit,
               const std::function<void(const uiRecord&)>& seen) {
  const TimePoint end = clock().now() + limit;
  while (!cond() && clock().now() < end) uiTick(s, seen);
  return cond();
}

appDriver::appDriver(headlessUi& u, std::shared_ptr<platformOps> ops)
    : ui(u), session(frontEnd{.ui = &u}, std::move(ops)) {}

appDriver::~appDriver() {
  // Workers that can still end do, so that their last records are handled and nothing they hold
  // is left to the process's exit.
  if (!abandoned_) runUntil([this] { return session.workers->running() == 0; }, 10min);
  session.workers->joinEnded();
  ui.onBox = nullptr;
}

void appDriver::tick() {
  uiTick(session, onRecord);
  flushLog();
}

bool appDriver::runUntil(const std::function<bool()>& cond, Duration limit) {
  const TimePoint end = clock().now() + limit;
  while (!cond() && clock().now() < end) tick();
  return cond();
}

bool appDriver::idle() { return !session.app.busy && session.workers->running() == 0; }

void appDriver::click(int control) {
  onCommand(session, control, note::clicked);
  flushLog();
}

void appDriver::pick(int control, int row) {
  ui.pick(control, row);
  onCommand(session, control, note::selChange);
  flushLog();
}

void appDriver::prepared(const pairedDevice& scanner, const std::string& version) {
  preparation& p = session.prep.preparation;
  const std::string id = scanner.ID.empty() ? std::string("-") : scanner.ID;
  p.confirmPair(id);
  p.record(version);
  p.confirmClose();
  p.confirmUnpaired();
  p.confirmHID();
  session.app.confirmedScanner = scanner;
  showPage(session, 2);
  flushLog();
}

void appDriver::flushLog() {
  const std::string& log = session.app.fullLog;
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
  appState& a = d.session.app;
  const TimePoint end = clock().now() + s.limit;
  auto observer = d.onRecord;
  d.onRecord = [&](const uiRecord& rec) {
    if (const auto* l = std::get_if<ev::log>(&rec.event);
        l && l->text.starts_with("Connect ") && l->text.find(", attempt ") != std::string::npos)
      ++r.attempts;
    if (const auto* done = std::get_if<ev::otaDone>(&rec.event)) {
      r.done = true;
      r.err = done->err;
      r.touched = done->destructive;
      r.rebootConfirmed = done->rebootConfirmed;
      r.resumes = done->resumes;
      r.doneAt = rec.at;
    }
    if (const auto* found = std::get_if<ev::scanDone>(&rec.event)) r.searchError = found->err;
    if (const auto* alarm = std::get_if<ev::otaPreflightTimeout>(&rec.event)) {
      r.alarm = true;
      r.alarmStage = alarm->stage;
      r.alarmAt = rec.at;
    }
    if (observer) observer(rec);
  };
  struct restore {
    appDriver& d;
    std::function<void(const uiRecord&)> was;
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

  const auto waiting = [&] {
    if (!s.keepWaiting || s.keepWaiting()) return true;
    r.gaveUp = true;
    return false;
  };
  int row = -1;
  if (s.search) {
    d.click(ctl::bleSearch);
    if (!d.runUntil([&] { return !a.busy || !waiting(); }, end - clock().now()) || r.gaveUp) {
      r.refused =
          r.gaveUp ? makeError(errc::cancelled, "the search was interrupted") : makeError("the BLE search did not end");
      return finish();
    }
    r.found = a.bleDevices;
    r.searchedAt = clock().now();
    if (s.choose) {
      Result<int> picked = s.choose(a.bleDevices);
      if (!picked) {
        r.refused = picked.error();
        return finish();
      }
      row = *picked;
    } else if (a.bleListPicked) {
      row = d.ui.comboSelection(ctl::bleList);
    }
  } else if (s.target) {
    // The row as a finished search would have listed it.
    a.bleDevices.push_back(*s.target);
    row = d.ui.comboAdd(ctl::bleList, s.target->Label());
  }
  if (row < 0 || row >= int(a.bleDevices.size())) {
    r.refused = makeError("the search preselected no target");
    return finish();
  }
  if (!a.bleListPicked || d.ui.comboSelection(ctl::bleList) != row) d.pick(ctl::bleList, row);
  r.target = a.bleDevices[size_t(row)];

  d.ui.dialogAnswers.push_back({s.firmware, 0});
  d.click(ctl::browse);
  if (a.firmwarePath != s.firmware) {
    r.refused = makeError(d.ui.boxes.size() > boxesBefore ? d.ui.boxes.back().text : "the BIN was not taken");
    return finish();
  }

  d.click(ctl::startOTA);
  r.started = a.busy;
  if (!r.started) {
    r.refused = makeError("the update was not confirmed");
    return finish();
  }
  r.startedAt = clock().now();
  d.runUntil([&] { return r.done || r.alarm || !waiting(); }, end - clock().now());
  if (r.alarm && !r.done && !r.gaveUp)
    d.runUntil([&] { return r.done || !waiting(); }, std::min(s.afterAlarm, end - clock().now()));
  if (r.done) d.runUntil([&d] { return d.idle(); }, 1min);
  return finish();
}

void runTogether(std::vector<std::function<void()>> bodies) {
  struct tally {
    Waitable w;
    size_t done = 0;
  };
  auto t = std::make_shared<tally>();
  std::vector<std::thread> threads;
  for (auto& body : bodies)
    threads.push_back(clock().spawn([t, body = std::move(body)] {
      body();
      {
        std::lock_guard lk(t->w.mu);
        ++t->done;
      }
      clock().wake(t->w);
    }));
  {
    std::unique_lock lk(t->w.mu);
    clock().waitUntil(t->w, lk, kNever, [&] { return t->done == threads.size(); });
  }
  for (auto& th : threads) th.join();
}

}  // namespace tavo
