#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/log.h"
#include "app/session.h"
#include "base/text.h"
#include "ble/device.h"
#include "figures.h"
#include "headless/driver.h"
#include "headless/ui.h"
#include "measure.h"
#include "sim/rt/env.h"
#include "sim/world/world.h"

namespace tavo::bench {
namespace {

// A line of /proc/self/status, in bytes ("VmRSS", "VmHWM"); -1 when missing.
double statusBytes(const std::string& key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) * 1024;
  return -1;
}

// The resident set this call adds at its peak: the high-water mark is reset to the present
// resident set first ("5" to /proc/self/clear_refs, Linux 4.0 and later). -1 when it cannot be.
double peakAbove(const std::function<void()>& fn) {
  {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
    reset.flush();
    if (!reset) return -1;
  }
  const double before = statusBytes("VmRSS");
  fn();
  const double peak = statusBytes("VmHWM");
  return before < 0 || peak < 0 ? -1 : peak - before;
}

// The event log of a verbose update of `file` on the simulated world, as the program keeps it;
// empty when the update failed.
std::string verboseLog(const std::string& file, headlessUi& ui) {
  sim::worldSetup w = sim::standardWorld();
  sim::instantLink(w);
  sim::simEnv env(sim::simEnv::withSimClock);
  sim::simWorld world(std::move(w), env.clock());
  appDriver d(ui);
  d.prepared(sim::confirmedScanner(), world.setup().version);
  ui.check(ctl::verbose, true);
  updateScript s{.firmware = file, .search = false};
  s.target = device{
      .Address = sim::scannerAddress, .Name = sim::scannerName, .RSSI = -58, .OTA = true, .AddressType = addressRandom};
  const updateReport r = runUpdate(d, s);
  return r.done && !r.err ? std::move(d.session.app.fullLog) : std::string();
}

}  // namespace

std::vector<row> copyFigures(const std::string& file, uint64_t size) {
  headlessUi ui;
  scannerSession session(frontEnd{.ui = &ui}, winrtPlatform());
  session.app.fullLog = verboseLog(file, ui);
  const bool ran = !session.app.fullLog.empty();
  const std::string& log = session.app.fullLog;
  const double utf16 = double(clipboardUnits(log)) * 2;
  const std::string name = "peak memory, copying the " + mib(double(log.size())) + " log of a verbose " +
                           mib(double(size)) + " update" + (ran ? "" : " (RUN FAILED)");

  // The copy as it was made before: the text copied to drop its NULs, converted, then copied into
  // the clipboard's block.
  const double before = peakAbove([&] {
    std::string text = log;
    std::erase(text, '\0');
    const std::u16string converted = toUtf16(text);
    const std::u16string block = converted;
  });
  // "Копировать": straight into the block (the headless clipboard is sized and filled as it).
  const double copy = peakAbove([&] { copyLog(session); });
  const bool copied = ui.clipboard.size() * 2 == size_t(utf16);
  ui.clipboard = std::u16string();
  if (copy < 0) return {{name, "not measured", "", "", "needs /proc/self/clear_refs", -1}};
  return {{name + (copied ? "" : " (NOT COPIED)"), "log + " + mib(copy),
           "UTF-16 " + mib(utf16) + "; copied as before: log + " + mib(before), times(copy / utf16) + " UTF-16",
           "<= log + UTF-16 (+1%)", ran && copied && copy <= utf16 * 1.01}};
}

}  // namespace tavo::bench
