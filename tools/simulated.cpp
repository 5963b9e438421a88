// The command line's simulated world: the standard scanner world (or a bench of scanners) with
// the faults and link options of the command line, on the simulated clock (or paced to the real
// one).

#include "simulated.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "base/format.h"
#include "ble/device.h"
#include "sim/rt/env.h"
#include "sim/rt/ledger.h"
#include "sim/world/faults.h"
#include "sim/world/training_clock.h"
#include "sim/world/world.h"

namespace tavo {

struct simulatedPlatform::parts {
  std::unique_ptr<sim::simEnv> env;
  std::unique_ptr<sim::pacedClock> paced;
  std::unique_ptr<ScopedClock> useClock;
  std::unique_ptr<sim::simWorld> world;
  simClock* clock = nullptr;
};

simulatedPlatform::simulatedPlatform() : p_(std::make_unique<parts>()) {}

simulatedPlatform::~simulatedPlatform() {
  p_->world.reset();
  p_->useClock.reset();
  p_->paced.reset();
  p_->env.reset();
}

std::vector<cliFault> simulatedPlatform::faults() const {
  std::vector<cliFault> out;
  for (const sim::faultEdit& f : sim::faultCatalogue()) out.push_back({f.name, f.about});
  return out;
}

namespace {

// Whether a fault can act on this command at all: the command line runs no preparation, a scan no
// update, and a fault that cannot happen on this update would end in a success that proves nothing.
Status usable(const sim::faultEdit& f, const faultChoice& c, const cliArgs& a, uint64_t imageSize) {
  if (f.scope == sim::faultScope::pairing)
    return failf("the fault %s acts on the pairing of the preparation, which the command line does not run", c.name);
  if (a.verb == "scan" && f.scope != sim::faultScope::search)
    return failf("the fault %s acts on an update, not on a scan", c.name);
  if (imageSize > 0 && f.reach) {
    if (std::string why = f.reach(imageSize, a.mtu); !why.empty())
      return failf("the fault %s cannot take effect on this update: %s", c.name, why);
  }
  return ok();
}

}  // namespace

Status simulatedPlatform::begin(const cliArgs& a, uint64_t imageSize) {
  sim::worldSetup w = sim::standardWorld();
  sim::gattPlan& g = sim::scanner(w);
  g.maxPduSize = uint16_t(a.mtu);
  g.latency = std::chrono::milliseconds(a.latencyMs);
  std::vector<std::pair<const sim::faultEdit*, faultChoice>> perUnit;
  for (const faultChoice& c : a.faults) {
    const sim::faultEdit* f = sim::findFault(c.name);
    if (!f) return failf("unknown fault: %s (see tavo-ota faults)", c.name);
    if (Status st = usable(*f, c, a, imageSize); !st) return st;
    if (c.unit == 0) f->apply(w);
    else perUnit.emplace_back(f, c);
  }
  // Every scanner a copy of the first (with the faults that act on all of them); then the faults
  // of single scanners, each applied to a world of that scanner alone, whose GATT side and
  // advertisement then take the scanner's place (what such a fault changes of the search as a
  // whole, the watcher itself, does not carry over).
  const sim::worldSetup base = w;
  sim::addScanners(w, a.scanners);
  const auto advertOf = [](sim::worldSetup& s, uint64_t address) {
    return std::ranges::find(s.ble.watcher.adverts, address, &sim::advert::address);
  };
  for (const auto& [f, c] : perUnit) {
    const uint64_t address = sim::scannerAddressOf(c.unit - 1);
    sim::worldSetup one = base;
    sim::scanner(one) = sim::scannerAt(w, c.unit - 1);
    sim::scanner(one).address = sim::scannerAddress;  // the edits find the scanner by the standard address
    if (auto mine = advertOf(w, address), standard = advertOf(one, sim::scannerAddress);
        mine != w.ble.watcher.adverts.end() && standard != one.ble.watcher.adverts.end()) {
      *standard = *mine;
      standard->address = sim::scannerAddress;
    }
    f->apply(one);
    sim::scanner(one).address = address;
    sim::scannerAt(w, c.unit - 1) = sim::scanner(one);
    auto edited = advertOf(one, sim::scannerAddress);
    auto mine = advertOf(w, address);
    if (edited == one.ble.watcher.adverts.end()) {
      if (mine != w.ble.watcher.adverts.end()) w.ble.watcher.adverts.erase(mine);
    } else if (mine != w.ble.watcher.adverts.end()) {
      *mine = *edited;
      mine->address = address;
    }
  }
  w.ble.maxLinks = a.maxLinks;
  if (a.realTime) {
    // TAVO_SIM_SPEED (above 0, at most 100) paces the world that many times faster than the wall
    // clock: the process-level tests of the signals, which need real time but not its length.
    double speed = w.speed;
    if (const char* env = std::getenv("TAVO_SIM_SPEED")) {
      char* end = nullptr;
      const double v = std::strtod(env, &end);
      if (end != env && *end == '\0' && v > 0 && v <= 100) speed *= v;
    }
    p_->env = std::make_unique<sim::simEnv>(sim::simEnv::noClock);
    p_->paced = std::make_unique<sim::pacedClock>(speed);
    p_->useClock = std::make_unique<ScopedClock>(p_->paced->clock());
    p_->clock = &p_->paced->clock();
  } else {
    p_->env = std::make_unique<sim::simEnv>(sim::simEnv::withSimClock);
    p_->clock = &p_->env->clock();
  }
  p_->world = std::make_unique<sim::simWorld>(std::move(w), *p_->clock);
  return ok();
}

pairedDevice simulatedPlatform::stepOne() { return sim::confirmedScanner(); }

std::string simulatedPlatform::version() { return p_->world ? p_->world->setup().version : std::string(); }

bool simulatedPlatform::release() {
  if (p_->world) p_->world->ble().releaseHangs();
  return true;
}

platformVerdict simulatedPlatform::verdict(uint64_t address, std::span<const uint8_t> image, bool succeeded) {
  platformVerdict v;
  if (!p_->world || image.empty()) return v;
  scannerModule* found = p_->world->ble().findModule(address);
  if (!found) {
    v.lines.push_back("no scanner module at " + device{.Address = address}.MAC());
    v.moduleAgrees = !succeeded;
    return v;
  }
  scannerModule& m = *found;
  if (m.erasedPages() == 0 && m.errors().empty()) {
    // Nothing was erased: the module holds what it held before the run.
    v.lines.push_back("module flash untouched");
    v.moduleAgrees = !succeeded;
    return v;
  }
  const bool equal = m.flashEquals(image);
  v.lines.push_back(std::string("module flash equals image: ") + (equal ? "yes" : "no"));
  std::optional<rebootOutcome> r = m.reboot();
  const bool matched = r && r->lengthMatched && r->checksumMatched;
  if (r)
    v.lines.push_back(
        fmt("module reboot checksum: 0x%08X length: %d matched: %s", r->checksum, r->length, matched ? "yes" : "no"));
  else v.lines.push_back("module reboot checksum: none");
  for (const std::string& e : m.errors()) v.lines.push_back("module error: " + e), v.moduleAgrees = false;
  if (succeeded && (!equal || !matched)) v.moduleAgrees = false;
  return v;
}

std::string simulatedPlatform::endOfRun() {
  if (!p_->world) return "";
  std::string out;
  for (const std::string& e : p_->world->ble().errors()) out += (out.empty() ? "" : "; ") + e;
  if (int n = p_->world->ble().liveSubscriptions(); n != 0)
    out += (out.empty() ? "" : "; ") + fmt("%d event subscriptions left", n);
  if (atEnd) atEnd(*p_->world);
  // What the program left alive, once the world is gone (its hung calls end with it).
  p_->world.reset();
  if (std::string leaks = p_->env->leaks(); !leaks.empty()) out += (out.empty() ? "" : "; ") + leaks;
  return out;
}

std::optional<std::string> simulatedPlatform::leaksOf(uint64_t address) { return sim::ledgerReportOf(address); }

std::string simulatedPlatform::hostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace tavo
