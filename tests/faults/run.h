#pragma once
// One update on the simulated platform, from "Обновить прошивку" to the end of every worker: the
// application shell on the headless Ui, the OTA worker and the watchdog on the simulated clock,
// and a link to the simulated module through the program's GATT transport.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/events.h"
#include "faults/gatt.h"
#include "sim/module/module.h"
#include "sim/rt/env.h"
#include "sim/world/headless.h"

namespace tavo::faults {

// How the connection attempts of the worker go.
enum class connectMode {
  opens,           // every attempt opens the link at once
  failsThrice,     // every attempt fails after `connectDelay`
  hangsThenFails,  // the first attempt blocks `connectDelay`, then fails
  hangsThenOpens,  // the first attempt blocks `connectDelay`, then opens the link
  neverReturns,    // the first attempt blocks until the test ends
};

// What happens to the BIN file between its choice and the start.
enum class binChange { none, resized, rewritten };

struct world {
  size_t imageSize = 5000;
  moduleConfig module;
  gattScript gatt;
  connectMode connect = connectMode::opens;
  Duration connectDelay{};
  binChange bin = binChange::none;

  // Some platform call blocks until the test ends it.
  bool hangsForever() const;
};

// What one run shows.
struct outcome {
  int otaDone = 0;
  int alarms = 0;
  std::string error;         // of the otaDone record; "" for success
  bool destructive = false;  // of the otaDone record
  Duration doneAt{};         // simulated time from the start to the otaDone record
  Duration alarmAt{};
  int attempts = 0;
  std::string log;           // the event log
  std::vector<uint8_t> image;  // the bytes the file held at the start
};

class updateRun {
 public:
  explicit updateRun(world w);
  ~updateRun();

  // Starts the update and runs the UI timer until every worker ended, or, when a worker never
  // returns, until the alarm was handled; then ends every wait and runs to the end.
  outcome run();

  sim::simEnv env;
  headlessUi ui;
  scannerModule module;
  std::shared_ptr<gattCounts> counts = std::make_shared<gattCounts>();
  std::string leaks;  // the ledger once everything ended

 private:
  void pumpUntil(const std::function<bool()>& cond, int maxTicks);
  void take(const uiEvent& e);

  world w_;
  std::filesystem::path dir_;
  TimePoint start_{};
  outcome out_;
  std::mutex mu_;
};

}  // namespace tavo::faults
