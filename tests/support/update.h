#pragma once
// One update on the simulated world, from "Обновить прошивку" to the end of every worker: the
// application on the headless Ui, run by the application driver on the simulated clock, over the
// standard world with the faults of the catalogue (and a test's own edits of the world).

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "headless/driver.h"
#include "headless/ui.h"
#include "sim/rt/env.h"
#include "sim/world/world.h"

namespace tavo::test {

// A folder of its own for one test, removed with the object.
struct scratchDir {
  scratchDir();
  ~scratchDir();
  std::filesystem::path path;
  std::string file(const std::string& name, const std::vector<uint8_t>& bytes) const;
};

// What happens to the BIN file between its choice and the start.
enum class binChange { none, resized, rewritten, removed };

struct updateSetup {
  size_t imageSize = 5000;
  std::vector<std::string> faults;             // from the catalogue, applied in order
  std::function<void(sim::worldSetup&)> edit;  // then this
  bool instant = true;                         // every link call answers at once (sim::instantLink)
  binChange bin = binChange::none;
  bool resume = true;                             // a link lost once erasing began is resumed
  std::function<void(scannerSession&)> eachTick;  // on the UI thread, every tick while the road waits
  std::function<void(const uiRecord&)> seen;      // every record the session took
  bool hangsLeftBehind = false;                   // the road ends with a call still hung: released then
};

// What one run shows.
struct outcome {
  int otaDone = 0;
  int alarms = 0;
  std::string error;          // of the otaDone record; "" for success
  std::string path;           // of the BIN file
  bool flashTouched = false;  // of the otaDone record
  Duration doneAt{};          // simulated time from the start to the otaDone record
  Duration alarmAt{};
  int attempts = 0;
  int linkLosses = 0;  // of the otaDone record
  int resumes = 0;
  std::string log;             // the event log
  std::vector<uint8_t> image;  // the bytes the file held at the start
  std::vector<shownBox> boxes;

  // The module and the platform afterwards.
  int erasedPages = 0;
  bool flashHoldsImage = false;
  bool rebootMatched = false;  // REBOOT came with the length and checksum of what was written
  std::vector<std::string> moduleErrors;
  int framesWritten = 0;
  std::vector<std::string> simErrors;  // misuse the simulated Bluetooth classes noticed
  std::vector<std::string> events;     // what the program did to them, in order
  int liveSubscriptions = 0;
  std::string leaks;  // the ledger once everything ended and the simulated world was removed
};

class updateRun {
 public:
  explicit updateRun(updateSetup s);
  ~updateRun();

  // Starts the update with the scanner's row picked as after a search, runs the UI timer until
  // every worker ended (a worker that never returns is released after the alarm), then removes
  // the world.
  outcome run();

  sim::simEnv env;
  headlessUi ui;
  std::unique_ptr<sim::simWorld> world;
  std::unique_ptr<appDriver> drive;

 private:
  updateSetup s_;
  scratchDir dir_;
  outcome out_;
};

// The image the tests send: every byte differs from its neighbours and from the blank flash.
std::vector<uint8_t> testImage(size_t size);

}  // namespace tavo::test
