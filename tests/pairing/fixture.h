#pragma once
// Tests of the pairing subsystem against the simulated Windows devices of a scenario.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/sinks.h"
#include "sim/pairing/devices.h"
#include "sim/rt/gtest.h"
#include "winrt/runtime.h"

namespace tavo {

// Log lines from the worker and from platform threads.
class logLines {
 public:
  LogSink sink() {
    return [this](const std::string& line) {
      std::lock_guard lk(mu_);
      lines_.push_back(line);
    };
  }
  std::vector<std::string> all() {
    std::lock_guard lk(mu_);
    return lines_;
  }
  bool has(const std::string& line) {
    auto v = all();
    return std::find(v.begin(), v.end(), line) != v.end();
  }
  int countPrefix(const std::string& prefix) {
    int n = 0;
    for (auto& l : all()) n += l.starts_with(prefix);
    return n;
  }
  std::string text() {
    std::string out;
    for (auto& l : all()) out += l + "\n";
    return out;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

class pairingTest : public sim::simTest {
 protected:
  void install(sim::pcScenario s) {
    pc.reset();  // its classes go before the new ones come
    pc = std::make_unique<sim::simPC>(std::move(s), env.clock());
  }

  // Runs fn inside the Windows Runtime initialisation of a worker operation.
  template <class F>
  auto inRT(F fn) {
    decltype(fn()) r{};
    Status s = withRT([&]() -> Status {
      r = fn();
      return ok();
    });
    EXPECT_TRUE(s.has_value());
    return r;
  }

  Duration elapsed() { return env.clock().elapsed(); }
  // Lets scheduled platform events run out before the leak check.
  void settle(Duration d = 70s) { env.clock().sleepFor(d); }

  std::unique_ptr<sim::simPC> pc;
  logLines log;
};

inline std::string text(const std::optional<Error>& e) { return e ? e->text : "<nil>"; }

inline sim::simDevice bleDevice(std::string id, std::string name, bool paired) {
  sim::simDevice d;
  d.id = std::move(id);
  d.name = std::move(name);
  d.transport = "BLE";
  d.paired = paired;
  return d;
}
inline sim::simDevice classicDevice(std::string id, std::string name, bool paired) {
  auto d = bleDevice(std::move(id), std::move(name), paired);
  d.transport = "Classic";
  return d;
}

}  // namespace tavo
