// --bluez on the command line: the adapters it names, and who refuses what.

#include <gtest/gtest.h>

#include <sstream>

#include "cli.h"

namespace tavo {
namespace {

// A platform that is, or is not, BlueZ's; nothing runs on it.
struct stubPlatform final : cliPlatform {
  explicit stubPlatform(bool bluez) : bluez(bluez) {}
  bool bluez;
  bool simulated() const override { return false; }
  bool onBlueZ() const override { return bluez; }
  std::vector<cliFault> faults() const override { return {}; }
  Status begin(const cliArgs&, uint64_t) override { return fail("began"); }
  pairedDevice stepOne() override { return {}; }
  std::string version() override { return ""; }
  bool release() override { return false; }
  platformVerdict verdict(uint64_t, std::span<const uint8_t>, bool) override { return {}; }
  std::string endOfRun() override { return ""; }
  std::string hostName() override { return "bench"; }
};

TEST(TavoOtaBlueZArgs, TheAdaptersGiven) {
  struct row {
    std::vector<std::string> args;
    std::string bluez;  // what parseCli keeps, or the error's text
    bool ok = true;
  };
  const row rows[] = {
      {{"scan", "--bluez"}, "hci0"},
      {{"scan", "--bluez=hci1"}, "hci1"},
      {{"update", "a.bin", "--bluez=hci0,hci4,hci12", "--all"}, "hci0,hci4,hci12"},
      {{"scan"}, ""},
      {{"scan", "--bluez="}, "invalid Bluetooth adapter:  (--bluez=hci0, or hci0,hci1,...)", false},
      {{"scan", "--bluez=hcix"}, "invalid Bluetooth adapter: hcix (--bluez=hci0, or hci0,hci1,...)", false},
      {{"scan", "--bluez=hci0,"}, "invalid Bluetooth adapter:  (--bluez=hci0, or hci0,hci1,...)", false},
      {{"scan", "--bluez=../hci0"}, "invalid Bluetooth adapter: ../hci0 (--bluez=hci0, or hci0,hci1,...)", false},
      {{"scan", "--bluez=hci0,hci0"}, "--bluez: hci0 given twice", false},
      {{"checksum", "a.bin", "--bluez"}, "checksum: --bluez applies to update and scan only", false},
      // An option's value is no option of its own.
      {{"update", "a.bin", "--tag", "--bluez"}, ""},
  };
  for (const row& r : rows) {
    std::string what;
    for (const std::string& a : r.args) what += a + " ";
    Result<cliArgs> a = parseCli(r.args);
    ASSERT_EQ(a.has_value(), r.ok) << what;
    if (r.ok) EXPECT_EQ(a->bluez, r.bluez) << what;
    else EXPECT_EQ(a.error().text, r.bluez) << what;
  }
}

TEST(TavoOtaBlueZArgs, RefusedWhereItDoesNotApply) {
  struct row {
    std::vector<std::string> args;
    bool bluez;  // the platform is BlueZ's
    std::string err;
  };
  const std::string simulatedOnly =
      "tavo-ota: --fault, --scanners, --max-links, --mtu, --latency and --real-time apply to the simulated world "
      "only\nsee tavo-ota --help\n";
  const row rows[] = {
      {{"scan", "--bluez"}, false, "tavo-ota: --bluez applies to tavo-ota on Linux only\nsee tavo-ota --help\n"},
      {{"scan", "--bluez", "--fault", "stall"}, true, simulatedOnly},
      {{"update", "a.bin", "--bluez", "--mtu", "100"}, true, simulatedOnly},
      {{"scan", "--bluez", "--real-time"}, true, simulatedOnly},
      // Accepted: the command goes on to the platform.
      {{"scan", "--bluez=hci1"}, true, "tavo-ota: began\nsee tavo-ota --help\n"},
  };
  for (const row& r : rows) {
    stubPlatform p(r.bluez);
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(runCli(r.args, {in, out, err}, &p), exitUsage) << r.args.back();
    EXPECT_EQ(err.str(), r.err) << r.args.back();
  }
}

}  // namespace
}  // namespace tavo
