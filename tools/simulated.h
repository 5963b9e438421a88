#pragma once
// The simulated world behind the native command line.

#include <functional>
#include <memory>

#include "cli.h"

namespace tavo {
namespace sim {
class simWorld;
}

class simulatedPlatform final : public cliPlatform {
 public:
  simulatedPlatform();
  ~simulatedPlatform() override;

  bool simulated() const override { return true; }
  std::vector<cliFault> faults() const override;
  Status begin(const cliArgs& a, uint64_t imageSize) override;
  pairedDevice stepOne() override;
  std::string version() override;
  bool release() override;
  platformVerdict verdict(uint64_t address, std::span<const uint8_t> image, bool succeeded) override;
  std::string endOfRun() override;
  std::optional<std::string> leaksOf(uint64_t address) override;
  std::string hostName() override;

  // Told the world as the run ends, before it goes (the benchmark reads the links from it).
  std::function<void(sim::simWorld&)> atEnd;

 private:
  struct parts;
  std::unique_ptr<parts> p_;
};

}  // namespace tavo
