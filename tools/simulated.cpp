// The command line's simulated world: the standard scanner world with the faults and link
// options of the command line, on the simulated clock (or paced to the real one).

#include "simulated.h"

#include <memory>

#include "base/format.h"
#include "sim/rt/env.h"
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

Status simulatedPlatform::begin(const cliArgs& a, uint64_t imageSize) {
  sim::worldSetup w = sim::standardWorld();
  sim::gattPlan& g = sim::scanner(w);
  g.maxPduSize = uint16_t(a.mtu);
  g.latency = std::chrono::milliseconds(a.latencyMs);
  for (const std::string& name : a.faults) {
    const sim::faultEdit* f = sim::findFault(name);
    if (!f) return failf("unknown fault: %s (see tavo-ota faults)", name);
    // The command line runs no preparation, and a scan no update: such a fault would change nothing.
    if (f->scope == sim::faultScope::pairing)
      return failf("the fault %s acts on the pairing of the preparation, which the command line does not run", name);
    if (a.verb == "scan" && f->scope != sim::faultScope::search)
      return failf("the fault %s acts on an update, not on a scan", name);
    // A fault that cannot happen on this update would end in a clean success that proves nothing.
    if (imageSize > 0 && f->reach) {
      if (std::string why = f->reach(imageSize, a.mtu); !why.empty())
        return failf("the fault %s cannot take effect on this update: %s", name, why);
    }
    f->apply(w);
  }
  if (a.realTime) {
    p_->env = std::make_unique<sim::simEnv>(sim::simEnv::noClock);
    p_->paced = std::make_unique<sim::pacedClock>(w.speed);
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

bool simulatedPlatform::verdict(std::span<const uint8_t> image, bool succeeded, std::vector<std::string>& lines) {
  if (!p_->world) return true;
  bool good = true;
  if (!image.empty()) {
    scannerModule& m = p_->world->module();
    const bool equal = m.flashEquals(image);
    lines.push_back(std::string("module flash equals image: ") + (equal ? "yes" : "no"));
    std::optional<rebootOutcome> r = m.reboot();
    const bool matched = r && r->lengthMatched && r->checksumMatched;
    if (r)
      lines.push_back(
          fmt("module reboot checksum: 0x%08X length: %d matched: %s", r->checksum, r->length, matched ? "yes" : "no"));
    else lines.push_back("module reboot checksum: none");
    for (const std::string& e : m.errors()) lines.push_back("module error: " + e), good = false;
    if (succeeded && (!equal || !matched)) good = false;
  }
  for (const std::string& e : p_->world->ble().errors()) lines.push_back("link error: " + e), good = false;
  if (int n = p_->world->ble().liveSubscriptions(); n != 0)
    lines.push_back(fmt("link error: %d event subscriptions left", n)), good = false;
  // What the program left alive, once the world is gone.
  p_->world.reset();
  if (std::string leaks = p_->env->leaks(); !leaks.empty())
    lines.push_back("platform objects left alive: " + leaks), good = false;
  return good;
}

}  // namespace tavo
