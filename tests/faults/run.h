#pragma once
// One update on the simulated platform, from "Обновить прошивку" to the end of every worker: the
// application shell on the headless Ui, the OTA worker and the watchdog on the simulated clock,
// and a link to the simulated module through the program's GATT transport.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/events.h"
#include "faults/gatt.h"
#include "sim/ble/scenario.h"
#include "sim/ble/world.h"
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
enum class binChange { none, resized, rewritten, removed };

struct world {
  size_t imageSize = 5000;
  // The link: the program's bleConn over per-frame fault injection (module, gatt), or, when
  // `ble` is set, the whole openBLE over the simulated Bluetooth LE classes of that plan.
  moduleConfig module;
  gattScript gatt;
  std::optional<sim::gattPlan> ble;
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
  std::string path;          // of the BIN file
  bool destructive = false;  // of the otaDone record
  Duration doneAt{};         // simulated time from the start to the otaDone record
  Duration alarmAt{};
  int attempts = 0;
  std::string log;             // the event log
  std::vector<uint8_t> image;  // the bytes the file held at the start

  // The module and the platform afterwards.
  int erasedPages = 0;
  bool flashHoldsImage = false;
  bool rebootMatched = false;  // REBOOT came with the length and checksum of what was written
  std::vector<std::string> moduleErrors;
  int framesWritten = 0;
  std::vector<std::string> simErrors;  // misuse the simulated Bluetooth classes noticed
  int liveSubscriptions = 0;
  std::string leaks;  // the ledger once everything ended and the simulated world was removed
};

class updateRun {
 public:
  explicit updateRun(world w);
  ~updateRun();

  // Starts the update and runs the UI timer until every worker ended, or, when a worker never
  // returns, until the alarm was handled; then ends every wait and runs to the end.
  outcome run();

  sim::simEnv env;
  std::unique_ptr<sim::bleWorld> ble;
  headlessUi ui;
  scannerModule module;  // behind the per-frame link
  std::shared_ptr<gattCounts> counts = std::make_shared<gattCounts>();

  scannerModule& scanner() { return ble ? ble->module() : module; }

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
