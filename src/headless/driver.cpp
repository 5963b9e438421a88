#include "headless/driver.h"

#include <algorithm>
#include <memory>
#include <thread>

#include "app/commands.h"
#include "app/handle.h"
#include "app/preparation_flow.h"
#include "base/text.h"

namespace tavo {

void uiTick(scannerSession& s, const std::function<void(const uiRecord&)>& seen) {
  clock().sleepFor(33ms);
  handleEvents(s, seen);
  if (s.front.updateSearchRings) s.front.updateSearchRings(clock().now());
}

bool tickUntil(scannerSession& s, const std::function<bool()>& cond, Duration limit,
               const std::function<void(const uiRecord&)>& seen) {
  const TimePoint end = clock().now() + limit;
  while (!cond() && clock().now() < end) uiTick(s, seen);
  return cond();
}

appDriver::appDriver(headlessUi& u, platformParts platform, std::function<bool(const question&)> ask)
    : ui(u), session(frontEnd{.ui = &u, .ask = std::move(ask)}, std::move(platform)) {
  observe(session, {.record =
                        [this](const uiRecord& r) {
                          if (onRecord) onRecord(r);
                        },
                    .line =
                        [this](std::string_view line) {
                          if (onLog) onLog(line);
                        }});
}

appDriver::~appDriver() {
  // Workers that can still end do, so that their last records are handled and nothing they hold
  // is left to the process's exit.
  if (!abandoned_) runUntil([this] { return session.workers->running() == 0; }, 10min);
  session.workers->joinEnded();
  ui.onBox = nullptr;
}

void appDriver::tick() { uiTick(session); }

bool appDriver::runUntil(const std::function<bool()>& cond, Duration limit) {
  const TimePoint end = clock().now() + limit;
  while (!cond() && clock().now() < end) tick();
  return cond();
}

bool appDriver::idle() { return !session.app.busy && session.workers->running() == 0; }

void appDriver::click(int control) { onCommand(session, control, note::clicked); }

void appDriver::pick(int control, int row) {
  ui.pick(control, row);
  onCommand(session, control, note::selChange);
}

void appDriver::prepared(const pairedDevice& scanner, const std::string& version) {
  assumePrepared(session, scanner, version);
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
    recordRoad(r, rec);
    if (observer) observer(rec);
  };
  struct restore {
    appDriver& d;
    std::function<void(const uiRecord&)> was;
    ~restore() { d.onRecord = std::move(was); }
  } restoreObserver{d, observer};
  d.ui.onBox = [answer = s.answer ? s.answer : defaultAnswer](const shownBox& b) { return answer(b); };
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
  awaitUpdate(d, r, s.afterAlarm, end, waiting);
  return finish();
}

void recordRoad(updateReport& r, const uiRecord& rec) {
  if (const auto* f = std::get_if<ev::reported>(&rec.event)) {
    if (const auto* a = std::get_if<fact::attempt>(&f->fact); a && a->n > 0) ++r.attempts;
  }
  if (const auto* done = std::get_if<ev::otaDone>(&rec.event)) {
    r.done = true;
    r.err = done->err;
    r.flashTouched = done->flashTouched;
    r.rebootConfirmed = done->rebootConfirmed;
    r.linkLosses = done->linkLosses;
    r.resumes = done->resumes;
    r.doneAt = rec.at;
  }
  if (const auto* found = std::get_if<ev::scanDone>(&rec.event)) r.searchError = found->err;
  if (const auto* alarm = std::get_if<ev::otaPreflightTimeout>(&rec.event)) {
    r.alarm = true;
    r.alarmStage = alarm->stage;
    r.alarmAt = rec.at;
  }
}

void awaitUpdate(appDriver& d, updateReport& r, Duration afterAlarm, TimePoint end,
                 const std::function<bool()>& waiting) {
  d.runUntil([&] { return r.done || r.alarm || !waiting(); }, end - clock().now());
  if (r.alarm && !r.done && !r.gaveUp)
    d.runUntil([&] { return r.done || !waiting(); }, std::min(afterAlarm, end - clock().now()));
  if (r.done) d.runUntil([&d] { return d.idle(); }, 1min);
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
