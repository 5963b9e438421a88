#include "station_ops.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <set>

#include "base/format.h"
#include "ota/guard.h"

namespace tavo {

struct stationOps::state {
  Waitable w;
  // The turn: which one is being set up now (0: none), and when its setup last moved (a line of
  // its log). A setup silent for guardLimit, the time a connection attempt may stay silent before
  // the unit's own watchdog gives it up, lapses: the next unit takes the turn.
  uint64_t turn = 0;
  uint64_t turns = 0;
  TimePoint moved{};
  int open = 0;    // links open now
  int closed = 0;  // links closed so far
  int fast = 0;    // open links that asked for ThroughputOptimized
  // The most links that were open when Windows refused another: the adapter's limit as far as it
  // showed. 0: never refused.
  int ceiling = 0;
  std::map<uint64_t, int> order;              // enrolment order of the units
  std::set<std::pair<TimePoint, int>> queue;  // units waiting to connect: (asked at, order)
  std::deque<heldLink*> slow;                 // open links that did not ask, oldest first

  bool lapsed(TimePoint now) const { return turn != 0 && now >= moved + guardLimit; }
};

namespace {

// Waits on the clock until ready(), saying so every stationWaitLine; `wake` is when ready() may
// change without anyone waking the waiter (a turn that lapses).
void waitFor(stationOps::state& st, std::unique_lock<std::mutex>& lk, const LogSink& log,
             const std::function<bool()>& ready, const std::function<TimePoint()>& wake, const std::string& line) {
  TimePoint next = clock().now() + stationWaitLine;
  while (!ready()) {
    const TimePoint until = std::min(next, wake ? wake() : kNever);
    if (clock().waitUntil(st.w, lk, until, ready)) return;
    if (clock().now() >= next) {
      lk.unlock();
      log(line);
      lk.lock();
      next = clock().now() + stationWaitLine;
    }
  }
}

}  // namespace

// A link of the station: its Close frees the slot it holds; a fast link's close lets the oldest
// slow one ask for ThroughputOptimized, at its next frame.
class stationOps::heldLink final : public otaLink {
 public:
  heldLink(std::unique_ptr<otaLink> l, std::shared_ptr<state> st, bool fast)
      : l_(std::move(l)), st_(std::move(st)), fast_(fast) {
    std::lock_guard lk(st_->w.mu);
    if (!fast_) st_->slow.push_back(this);
  }
  ~heldLink() override { release(); }
  Result<int> Payload() override { return l_->Payload(); }
  Result<std::vector<uint8_t>> Request(std::span<const uint8_t> f, std::string_view label, Duration d) override {
    upgradeIfDue();
    return l_->Request(f, label, d);
  }
  Status Write(std::span<const uint8_t> f, std::string_view label, Duration d) override {
    upgradeIfDue();
    return l_->Write(f, label, d);
  }
  std::optional<bool> Connected() override { return l_->Connected(); }
  bool Uncached() const override { return l_->Uncached(); }
  void Close(const LogSink& log, const releaseStep& step) override {
    l_->Close(log, step);
    release();
  }

 private:
  void release() {
    if (std::exchange(released_, true)) return;
    {
      std::lock_guard lk(st_->w.mu);
      --st_->open;
      ++st_->closed;
      st_->fast -= fast_;
      std::erase(st_->slow, this);
      if (fast_ && !st_->slow.empty()) {
        heldLink* next = st_->slow.front();
        st_->slow.pop_front();
        next->fast_ = true;
        ++st_->fast;
        next->upgrade_ = true;
      }
    }
    clock().wake(st_->w);
  }
  void upgradeIfDue() {
    if (upgrade_.exchange(false)) l_->PreferThroughput();
  }
  std::unique_ptr<otaLink> l_;
  std::shared_ptr<state> st_;
  bool fast_;                         // under st_->w.mu
  std::atomic<bool> upgrade_{false};  // ask at the next frame
  bool released_ = false;
};

stationOps::stationOps(std::shared_ptr<linkOps> inner) : inner_(std::move(inner)), st_(std::make_shared<state>()) {}

void stationOps::enroll(uint64_t address) {
  std::lock_guard lk(st_->w.mu);
  st_->order.try_emplace(address, int(st_->order.size()));
}

// Waits until no setup holds the turn (or the one that does has lapsed) and this unit is first in
// the queue: who asked first, and among those who asked at the same instant the unit enrolled
// first. The turn is given only once that instant has passed, so every unit that asks at it is in
// the queue.
void stationOps::takeTurn(uint64_t address, const LogSink& log, uint64_t& turn) {
  std::unique_lock lk(st_->w.mu);
  const auto mine = std::pair(clock().now(), st_->order.try_emplace(address, int(st_->order.size())).first->second);
  st_->queue.insert(mine);
  clock().waitUntil(st_->w, lk, mine.first + 1ns, [] { return false; });
  waitFor(
      *st_, lk, log, [&] { return (st_->turn == 0 || st_->lapsed(clock().now())) && *st_->queue.begin() == mine; },
      [&] { return st_->turn == 0 ? kNever : st_->moved + guardLimit; },
      "Ожидание очереди: подключается другой сканер");
  if (st_->turn != 0) {
    lk.unlock();
    log(fmt("Подключение другого сканера не продвигается %s: очередь идёт дальше", guardLimit));
    lk.lock();
  }
  st_->queue.erase(mine);
  turn = ++st_->turns;
  st_->turn = turn;
  st_->moved = clock().now();
}

Result<std::unique_ptr<otaLink>> stationOps::openOTA(const device& target, linkOptions o, const LogSink& log,
                                                     const LogSink& eventLog) {
  for (;;) {
    uint64_t turn = 0;
    takeTurn(target.Address, log, turn);
    {
      std::lock_guard lk(st_->w.mu);
      o.throughput = o.throughput && st_->fast < throughputLinks;
    }
    // Every line of the setup shows it moving: the turn stays with it.
    const LogSink moving = [st = st_, turn, log](const std::string& line) {
      {
        std::lock_guard lk(st->w.mu);
        if (st->turn == turn) st->moved = clock().now();
      }
      log(line);
    };
    auto r = inner_->openOTA(target, o, moving, eventLog);
    int open = 0, ceiling = 0;
    {
      std::lock_guard lk(st_->w.mu);
      if (st_->turn == turn) st_->turn = 0;  // a lapsed turn is another unit's by now
      if (r) ++st_->open, st_->fast += o.throughput;
      open = st_->open;
      ceiling = st_->ceiling;
    }
    clock().wake(st_->w);
    if (r) return std::unique_ptr<otaLink>(new heldLink(std::move(*r), st_, o.throughput));
    // An unreachable device while other links are open: the adapter may hold no more. Not when it
    // held more before: then it is this device that does not answer, as on a single update.
    if (r.error().code != errc::unreachable || open == 0 || open < ceiling) return r;
    std::unique_lock lk(st_->w.mu);
    st_->ceiling = std::max(st_->ceiling, open);
    const int before = st_->closed;
    lk.unlock();
    log(fmt("Windows не открывает ещё одно соединение (открыто: %d): ожидание, пока освободится одно", open));
    lk.lock();
    waitFor(
        *st_, lk, log, [&] { return st_->closed != before || st_->open == 0; }, nullptr,
        fmt("Ожидание свободного соединения Windows (открыто: %d)", st_->open));
  }
}

}  // namespace tavo
