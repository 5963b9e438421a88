#include "station.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "app/launch.h"
#include "app/session.h"
#include "app/wall.h"
#include "base/format.h"
#include "ble/search.h"
#include "ble/target.h"
#include "headless/driver.h"
#include "interrupt.h"
#include "report.h"
#include "unit.h"
#include "update.h"
#include "view.h"

namespace tavo {
namespace {

// While a unit waits for its turn, a line this often: the operator sees why, and the unit's
// watchdog sees that it is not Windows that hangs.
constexpr Duration waitLine = 10s;
// --count without --wait gives up after this long.
constexpr int defaultWaitSeconds = 600;
// Links that ask Windows 11 for ThroughputOptimized at once. It runs a link at a 15 ms interval
// and, as Windows' documentation says, leaves room for fewer other connections: an update's
// longest connection event (a 251-byte packet and its empty answer, 150 µs apart, at LE 1M) lasts
// 2.32 ms, a central places anchors in steps of 1.25 ms, so 15 ms holds six such events. A
// seventh fast link would take events from the others; it stays as Windows set it up.
constexpr int throughputLinks = 6;

// The station's hold on Windows' links: connections are set up one at a time, as a controller
// does, and a link Windows refuses while others are open waits until one of them closes, then
// tries again: a unit never fails because the adapter is full.
class stationOps final : public platformOps {
 public:
  explicit stationOps(std::shared_ptr<platformOps> inner) : inner_(std::move(inner)) {}

  Result<std::unique_ptr<otaLink>> openOTA(const device& target, linkOptions o, const LogSink& log,
                                           const LogSink& eventLog) override {
    for (;;) {
      takeTurn(target.Address, log);
      {
        std::lock_guard lk(st_->w.mu);
        o.throughput = o.throughput && st_->fast < throughputLinks;
      }
      auto r = inner_->openOTA(target, o, log, eventLog);
      int open = 0;
      {
        std::lock_guard lk(st_->w.mu);
        st_->connecting = false;
        if (r) ++st_->open, st_->fast += o.throughput;
        open = st_->open;
      }
      clock().wake(st_->w);
      if (r) return std::unique_ptr<otaLink>(new heldLink(std::move(*r), st_, o.throughput));
      // An unreachable device while other links are open: most likely the adapter holds no more.
      if (r.error().code != errc::unreachable || open == 0) return r;
      log(fmt("Windows не открывает ещё одно соединение (открыто: %d): ожидание, пока освободится одно", open));
      std::unique_lock lk(st_->w.mu);
      const int before = st_->closed;
      waitFor(
          lk, log, [&] { return st_->closed != before || st_->open == 0; }, "Ожидание свободного соединения Windows");
    }
  }

  // Units enrolled earlier take their turn first among those that ask at the same instant.
  void enroll(uint64_t address) {
    std::lock_guard lk(st_->w.mu);
    st_->order.try_emplace(address, int(st_->order.size()));
  }

  scanResult scan(Duration d, const LogSink& log) override { return inner_->scan(d, log); }
  Status withRT(const std::function<Status()>& body) override { return inner_->withRT(body); }
  void setExecutionState(uint32_t flags) override { inner_->setExecutionState(flags); }
  bool beginTimerPeriod(uint32_t ms) override { return inner_->beginTimerPeriod(ms); }
  void endTimerPeriod(uint32_t ms) override { inner_->endTimerPeriod(ms); }
  Status writeFile(const std::string& path, std::string_view bytes) override { return inner_->writeFile(path, bytes); }
  pairRows listBluetooth(const LogSink& log) override { return inner_->listBluetooth(log); }
  pairOutcome ensureBluetoothPair(const pairedDevice& dev, bool allow, const LogSink& log) override {
    return inner_->ensureBluetoothPair(dev, allow, log);
  }
  pairOutcome unpairBluetooth(const pairedDevice& dev, const LogSink& log) override {
    return inner_->unpairBluetooth(dev, log);
  }

 private:
  class heldLink;
  struct state {
    Waitable w;
    bool connecting = false;                    // a connection is being set up
    int open = 0;                               // links open now
    int closed = 0;                             // links closed so far
    int fast = 0;                               // open links that asked for ThroughputOptimized
    std::map<uint64_t, int> order;              // enrolment order of the units
    std::set<std::pair<TimePoint, int>> queue;  // units waiting to connect: (asked at, order)
    std::deque<heldLink*> slow;                 // open links that did not ask, oldest first
  };

  // Waits until no connection is being set up and this unit is first in the queue: who asked
  // first, and among those who asked at the same instant the unit enrolled first. The turn is
  // given only once that instant has passed, so every unit that asks at it is in the queue.
  void takeTurn(uint64_t address, const LogSink& log) {
    std::unique_lock lk(st_->w.mu);
    const auto mine = std::pair(clock().now(), st_->order.try_emplace(address, int(st_->order.size())).first->second);
    st_->queue.insert(mine);
    clock().waitUntil(st_->w, lk, mine.first + 1ns, [] { return false; });
    waitFor(
        lk, log, [&] { return !st_->connecting && *st_->queue.begin() == mine; },
        "Ожидание очереди: подключается другой сканер");
    st_->queue.erase(mine);
    st_->connecting = true;
  }

  // A link of the station: its Close frees the slot it holds; a fast link's close lets the
  // oldest slow one ask for ThroughputOptimized, at its next frame.
  class heldLink final : public otaLink {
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

  // Waits on the clock until ready(), saying so every waitLine.
  void waitFor(std::unique_lock<std::mutex>& lk, const LogSink& log, const std::function<bool()>& ready,
               const std::string& line) {
    while (!clock().waitUntil(st_->w, lk, clock().now() + waitLine, ready)) {
      lk.unlock();
      log(line);
      lk.lock();
    }
  }

  std::shared_ptr<platformOps> inner_;
  std::shared_ptr<state> st_ = std::make_shared<state>();
};

std::string reportName(const std::string& mac) {
  std::string name = mac;
  std::replace(name.begin(), name.end(), ':', '-');
  return name + ".json";
}

// The start question for a list of units: once, for all of them.
std::string listQuestion(const std::vector<device>& units, const cliArgs& a, uint64_t size) {
  std::string list;
  for (const device& d : units) list += "  " + d.Name + " | " + d.MAC() + "\n";
  return fmt(
      "Устройства (%d):\n%sФайл: %s\nРазмер: %d байт\n\nПодтвердите, что BIN предназначен именно для этих "
      "Bluetooth-модулей.\nСтирание Flash необратимо. Не выключайте сканеры и Bluetooth.\n\nНачать обновление?",
      units.size(), list, a.file, size);
}

std::string countQuestion(const cliArgs& a, uint64_t size, int waitSeconds) {
  return fmt(
      "Будут обновлены %d сканеров, по мере обнаружения (не дольше %d с).\nФайл: %s\nРазмер: %d байт\n\n"
      "Подтвердите, что BIN предназначен именно для этих Bluetooth-модулей.\nСтирание Flash необратимо. Не "
      "выключайте сканеры и Bluetooth.\n\nНачать обновление?",
      a.count, waitSeconds, a.file, size);
}

// The table a station ends with.
void printTable(consoleView& v, const std::vector<unitRun>& runs) {
  // Columns: MAC, outcome, then seconds and kB/s to the right.
  std::string t = "unit               outcome           seconds     kB/s  error\n";
  for (const unitRun& u : runs) {
    const runReport& r = u.report;
    const double secs = std::chrono::duration<double>(u.endedAt - r.origin).count();
    const auto right = [](std::string s, size_t w) { return std::string(w - std::min(w, s.size()), ' ') + s; };
    t += fmt("%s  %s%s%s  %s  %s\n", r.targetMAC, r.outcome,
             std::string(18 - std::min<size_t>(18, r.outcome.size()), ' '), right(fmt("%d", int64_t(secs + 0.5)), 7),
             right(r.writeRate ? fmt("%.2f", *r.writeRate / 1000) : std::string("-"), 7),
             r.error.empty() ? "-" : r.error);
  }
  if (!t.empty() && t.back() == '\n') t.pop_back();
  v.outcome(t, false);
}

// 0 every unit updated; 3 any failed after erasing began; otherwise 1.
int stationStatus(const std::vector<unitRun>& runs, bool countReached) {
  bool all = countReached && !runs.empty();
  for (const unitRun& u : runs) {
    if (u.report.exitStatus == exitTouched) return exitTouched;
    all = all && u.report.exitStatus == exitUpdated;
  }
  return all ? exitUpdated : exitUntouched;
}

}  // namespace

int stationCommand(const cliArgs& a, cliIO io, cliPlatform& p) {
  Result<imageFacts> image = checkImage(a, io);
  if (!image) return exitUsage;
  if (!a.reportDir.empty()) {
    if (Status st = checkReportDir(a.reportDir); !st) return usageError(io, st.error().text);
  }
  if (Status s = p.begin(a, image->size); !s) return usageError(io, s.error().text);

  consoleView v(io, a.quiet);
  interruptHub hub(io.signals, v);
  // The log's stamps follow the clock the run is on (the simulated one passes in a moment).
  const wallClockPin pinned;
  const TimePoint started = clock().now();
  const int parallel = a.parallel > 0 ? a.parallel : defaultParallel;
  auto ops = std::make_shared<stationOps>(p.ops());
  const LogSink searchLog = [&v](const std::string& line) { v.log("search", line); };

  // The units: the addresses given, or the OTA devices a search finds.
  std::vector<device> units;
  const auto found = [&](const scanResult& r) {
    std::vector<device> fresh;
    for (const device& d : r.devices)
      if (d.OTA && std::ranges::none_of(units, [&](const device& u) { return u.Address == d.Address; }))
        fresh.push_back(d);
    return fresh;
  };
  const auto searchPass = [&](Duration d) {
    scanResult r = ops->scan(d, searchLog);
    if (r.err) v.log("search", "Ошибка поиска: " + r.err->text);
    return r;
  };
  for (uint64_t address : a.addresses) units.push_back(addressedTarget(address));
  if (a.all) {
    // Both passes of the program's search, for every scanner in reach.
    scanResult first = searchPass(firstPassTime);
    clock().sleepFor(passPause);
    scanResult second = searchPass(secondPassTime);
    units = found({mergeAdvertisements(first.devices, second.devices), second.err});
    if (units.empty()) {
      v.outcome("not updated: no device with the OTA service was found (flash untouched)", true);
      return exitUntouched;
    }
  }
  const int waitSeconds = a.waitSeconds > 0 ? a.waitSeconds : defaultWaitSeconds;
  // The check of the single unit's road for every address given: those that differ from the
  // scanner step 1 confirmed are confirmed once, together (or by --force-mac).
  const pairedDevice stepOne = a.addresses.empty() ? pairedDevice{} : p.stepOne();
  bool macConfirmed = a.forceMAC;
  if (const uint64_t expected = preparedBLEAddress(stepOne); expected != 0 && !macConfirmed) {
    std::string others;
    for (const device& d : units)
      if (d.Address != expected) others += "  " + d.MAC() + "\n";
    if (!others.empty()) {
      const std::string q = std::string(macQuestionHead) + "\nОжидался: " + device{.Address = expected}.MAC() +
                            "\nУказаны:\n" + others +
                            "\nПродолжайте только если точно убедились, что это сканеры, которые нужно "
                            "обновить.\nИспользовать эти адреса?";
      if (!v.ask(q)) {
        v.outcome("not updated: the addresses were not confirmed (flash untouched)", true);
        return exitUntouched;
      }
      macConfirmed = true;
    }
  }
  if (!a.yes) {
    const std::string q =
        a.count > 0 ? countQuestion(a, image->size, waitSeconds) : listQuestion(units, a, image->size);
    if (!v.ask(q)) {
      v.outcome("not updated: the update was not confirmed (flash untouched)", true);
      return exitUntouched;
    }
  } else if (!a.quiet) {
    v.say(a.count > 0 ? countQuestion(a, image->size, waitSeconds) + " [y/N] yes (--yes)"
                      : listQuestion(units, a, image->size) + " [y/N] yes (--yes)");
  }

  // Each unit a session of its own on a UI thread of its own, `parallel` of them at a time.
  struct slot {
    device target;
    std::unique_ptr<headlessUi> ui;
    std::unique_ptr<appDriver> driver;
    unitRun run;
    std::thread thread;
    bool done = false;
  };
  std::deque<slot> slots;  // stable addresses
  struct tally {
    Waitable w;
    int running = 0;
  };
  auto t = std::make_shared<tally>();
  const std::string version = p.version();
  const auto start = [&](const device& target) {
    slot& s = slots.emplace_back();
    s.target = target;
    ops->enroll(target.Address);
    s.ui = std::make_unique<headlessUi>();
    s.driver = std::make_unique<appDriver>(*s.ui, ops);
    {
      std::lock_guard lk(t->w.mu);
      ++t->running;
    }
    s.thread = clock().spawn([&, t, ps = &s] {
      unitPlan plan;
      plan.unit = ps->target.MAC();
      plan.target = ps->target;
      plan.startConfirmed = true;
      plan.macConfirmed = macConfirmed;
      plan.stepOne = stepOne;
      plan.version = version;
      plan.ops = ops;
      plan.releaseHangs = false;
      runUnit(*ps->driver, ps->run, a, plan, v, p, hub, *image);
      {
        std::lock_guard lk(t->w.mu);
        --t->running;
        ps->done = true;
      }
      clock().wake(t->w);
    });
  };
  const auto awaitRoom = [&](int below, TimePoint until) {
    std::unique_lock lk(t->w.mu);
    clock().waitUntil(t->w, lk, until, [&] { return t->running < below; });
  };

  bool countReached = true;
  if (a.count > 0) {
    // A line: units come one after another; each starts as soon as it is seen.
    const TimePoint deadline = started + std::chrono::seconds(waitSeconds);
    int handled = 0;
    std::set<uint64_t> seen;
    interruptHub::unit searching;
    while (handled < a.count && clock().now() < deadline && hub.pollIdle(searching)) {
      scanResult r = searchPass(firstPassTime);
      for (const device& d : r.devices) {
        if (!d.OTA || !seen.insert(d.Address).second || handled >= a.count) continue;
        awaitRoom(parallel, kNever);
        start(d);
        ++handled;
      }
    }
    countReached = handled >= a.count;
    if (!countReached) v.warn(fmt("--count %d: %d units were found within %d s", a.count, handled, waitSeconds));
  } else {
    for (const device& d : units) {
      awaitRoom(parallel, kNever);
      start(d);
    }
  }
  awaitRoom(1, kNever);
  for (slot& s : slots) s.thread.join();
  v.end();

  // The platform's verdict of each unit, then what the run left behind, then the reports.
  std::vector<unitRun> runs;
  for (slot& s : slots) {
    applyVerdict(s.run, a, p, v);
    warnAbout(s.run, v);
  }
  p.release();
  for (slot& s : slots) s.driver.reset();  // what each unit still ran ends now
  const std::string leaks = p.endOfRun();
  if (!leaks.empty()) v.warn("platform objects left alive: " + leaks);
  for (slot& s : slots) {
    s.run.report.leaks = leaks;
    runs.push_back(std::move(s.run));
  }
  printTable(v, runs);
  const int status = stationStatus(runs, countReached);

  if (!a.reportDir.empty()) {
    const std::filesystem::path dir(std::u8string(a.reportDir.begin(), a.reportDir.end()));
    stationSummary sum;
    sum.file = *image;
    sum.start = isoLocalTime(started);
    sum.end = isoLocalTime(clock().now());
    sum.host = p.hostName();
    sum.tag = a.tag;
    sum.parallel = parallel;
    sum.countReached = countReached;
    sum.exitStatus = status;
    for (const unitRun& u : runs) {
      const runReport& r = u.report;
      const std::u8string path = (dir / reportName(r.targetMAC)).u8string();
      if (Status w = writeReport(std::string(path.begin(), path.end()), reportJSON(r)); !w) v.warn(w.error().text);
      sum.units.push_back({r.targetMAC, r.outcome, r.exitStatus,
                           std::chrono::duration<double>(u.endedAt - r.origin).count(), r.writeRate, r.error});
    }
    const std::u8string path = (dir / "summary.json").u8string();
    if (Status w = writeReport(std::string(path.begin(), path.end()), summaryJSON(sum)); !w) v.warn(w.error().text);
  }
  return status;
}

}  // namespace tavo
