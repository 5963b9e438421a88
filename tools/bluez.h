#pragma once
// BlueZ's Bluetooth behind the native command line (--bluez): the same commands on a Linux
// bench, on the real clock.

#include <string>

#include "cli.h"

namespace tavo {

class bluezPlatform final : public cliPlatform {
 public:
  explicit bluezPlatform(std::string adapter) : adapter_(std::move(adapter)) {}

  bool simulated() const override { return false; }
  bool onBlueZ() const override { return true; }
  std::vector<cliFault> faults() const override { return {}; }
  Status begin(const cliArgs&, uint64_t) override { return ok(); }
  // A bench has no step 1: no scanner is confirmed, and the version was not read.
  pairedDevice stepOne() override { return {}; }
  std::string version() override { return "-"; }
  // Every BlueZ call has a limit of its own; none is ended from outside.
  bool release() override { return false; }
  // BlueZ gives no verdict of the module's own: the program's outcome stands.
  platformVerdict verdict(uint64_t, std::span<const uint8_t>, bool) override { return {}; }
  std::string endOfRun() override { return ""; }
  std::string hostName() override;
  platformParts platform() override;

 private:
  std::string adapter_;
};

}  // namespace tavo
