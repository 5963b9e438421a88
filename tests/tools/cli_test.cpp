#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/format.h"
#include "base/sha.h"
#include "base/text.h"
#include "app/session.h"
#include "cli.h"
#include "headless/driver.h"
#include "addresses.h"
#include "evidence.h"
#include "interrupt.h"
#include "json_read.h"
#include "progress.h"
#include "report.h"
#include "view.h"
#include "ota/frames.h"
#include "ota/update.h"
#include "ota/guard.h"
#include "update/worker.h"
#include "sim/module/module.h"
#include "sim/rt/clock.h"
#include "sim/world/world.h"
#include "simulated.h"
#include "station_ops.h"
#include "support/scripted_ops.h"
#include "support/update.h"

namespace tavo {
namespace {

TEST(TavoOtaArgs, Parse) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: accepted
    std::string verb, file;
  } cases[] = {
      {{"update", "fw.bin"}, "", "update", "fw.bin"},
      {{"update", "--real-time", "fw.bin"}, "", "update", "fw.bin"},
      {{"update", "fw.bin", "--address", "c8:47:8c:1a:2b:3c", "--yes"}, "", "update", "fw.bin"},
      {{"scan", "--seconds", "3"}, "", "scan", ""},
      {{"checksum", "fw.bin"}, "", "checksum", "fw.bin"},
      {{"make-sample", "o.bin", "4097"}, "", "make-sample", "o.bin"},
      {{}, "no command", "", ""},
      {{"update"}, "update: wrong number of arguments", "", ""},
      {{"update", "a.bin", "b.bin"}, "update: wrong number of arguments", "", ""},
      {{"scan", "x"}, "scan: wrong number of arguments", "", ""},
      {{"flash", "a.bin"}, "unknown command: flash", "", ""},
      {{"update", "a.bin", "--fast"}, "unknown option: --fast", "", ""},
      {{"update", "a.bin", "-x"}, "unknown option: -x", "", ""},
      {{"checksum", "a.bin", "--real-time"}, "checksum: --real-time applies to update and scan only", "", ""},
      {{"checksum", "a.bin", "--mtu", "23"}, "checksum: --mtu applies to update only", "", ""},
      {{"scan", "--yes"}, "scan: --yes applies to update only", "", ""},
      {{"update", "a.bin", "--mtu", "22"}, "mtu out of range (23..517): 22", "", ""},
      {{"update", "a.bin", "--mtu", "518"}, "mtu out of range (23..517): 518", "", ""},
      {{"update", "a.bin", "--mtu"}, "--mtu needs a value", "", ""},
      {{"update", "a.bin", "--latency", "x"}, "invalid latency: x", "", ""},
      {{"update", "a.bin", "--fault", ""}, "--fault needs a fault name (see tavo-ota faults)", "", ""},
      {{"update", "a.bin", "--fault", "stall,"}, "--fault needs a fault name (see tavo-ota faults)", "", ""},
      {{"update", "a.bin", "--address", "c8:47:8c:1a:2b"}, "invalid MAC: c8:47:8c:1a:2b", "", ""},
      {{"update", "a.bin", "--address", "00:00:00:00:00:00"}, "invalid MAC: 00:00:00:00:00:00", "", ""},
      {{"update", "a.bin", "--address", "c8:47:8c:1a:2b:3c", "--name", "TAVO S"},
       "update: --address and --name exclude each other",
       "",
       ""},
      {{"scan", "--seconds", "0"}, "seconds out of range (1..600): 0", "", ""},
      {{"make-sample", "o.bin", "12k"}, "invalid size: 12k", "", ""},
      {{"make-sample", "o.bin", "5", "--seed"}, "--seed needs a value", "", ""},
      // The shapes of a MAC: twelve hex digits of any case, in pairs separated by ':' or '-', or none.
      {{"update", "fw.bin", "--address", "c8478C1A2b3c"}, "", "update", "fw.bin"},
      {{"update", "fw.bin", "--address", "FF:FF:FF:FF:FF:FF"}, "", "update", "fw.bin"},
      {{"update", "a.bin", "--address", "c8478c1a2b3"}, "invalid MAC: c8478c1a2b3", "", ""},
      {{"update", "a.bin", "--address", "c8:47:8c:1a:2b:3c:4d"}, "invalid MAC: c8:47:8c:1a:2b:3c:4d", "", ""},
      {{"update", "a.bin", "--address", "c8:47:8c:1a:2b:3g"}, "invalid MAC: c8:47:8c:1a:2b:3g", "", ""},
      {{"update", "a.bin", "--address", ":c8:47:8c:1a:2b:3c"}, "invalid MAC: :c8:47:8c:1a:2b:3c", "", ""},
      {{"update", "a.bin", "--address", "c8:47:8c:1a:2b:3c:"}, "invalid MAC: c8:47:8c:1a:2b:3c:", "", ""},
      {{"update", "a.bin", "--address", "c:847:8c:1a:2b:3c"}, "invalid MAC: c:847:8c:1a:2b:3c", "", ""},
      // More than twelve digits, with or without separators, and more than 64 bits of them.
      {{"update", "a.bin", "--address", "c8478c1a2b3c4"}, "invalid MAC: c8478c1a2b3c4", "", ""},
      {{"update", "a.bin", "--address", "c8:47:8c:1a:2b:3c4"}, "invalid MAC: c8:47:8c:1a:2b:3c4", "", ""},
      {{"update", "a.bin", "--address", "0000c8478c1a2b3c"}, "invalid MAC: 0000c8478c1a2b3c", "", ""},
      {{"update", "a.bin", "--address", "c8478c1a2b3c4d5e6f708192"}, "invalid MAC: c8478c1a2b3c4d5e6f708192", "", ""},
      {{"update", "a.bin", "--address", "c8:47:8c:1a:2b:3c", "--address", "C8-47-8C-1A-2B-3C"},
       "--address C8-47-8C-1A-2B-3C given twice",
       "",
       ""},
      // A lone '-' is no option: it is an argument.
      {{"checksum", "-"}, "", "checksum", "-"},
      {{"update", "a.bin", "-"}, "update: wrong number of arguments", "", ""},
      // Empty values.
      {{"update", "a.bin", "--address", ""}, "invalid MAC: ", "", ""},
      {{"update", "a.bin", "--name", ""}, "--name needs a name", "", ""},
      {{"update", "a.bin", "--report", ""}, "--report needs a file name", "", ""},
      {{"update", "a.bin", "--report-dir", ""}, "--report-dir needs a folder", "", ""},
      {{"update", "a.bin", "--tag", ""}, "--tag needs a text of 1 to 200 bytes", "", ""},
      {{"update", "a.bin", "--expect-sha256", ""}, "--expect-sha256 needs 64 hex digits: ", "", ""},
      {{"update", "a.bin", "--count", ""}, "invalid count: ", "", ""},
      {{"scan", "--seconds", ""}, "invalid seconds: ", "", ""},
      {{"make-sample", "o.bin", ""}, "invalid size: ", "", ""},
      // Every numeric bound, on both sides.
      {{"update", "a.bin", "--tag", std::string(200, 't')}, "", "update", "a.bin"},
      {{"update", "a.bin", "--tag", std::string(201, 't')}, "--tag needs a text of 1 to 200 bytes", "", ""},
      {{"update", "a.bin", "--count", "1"}, "", "update", "a.bin"},
      {{"update", "a.bin", "--count", "1000"}, "", "update", "a.bin"},
      {{"update", "a.bin", "--count", "0"}, "count out of range (1..1000): 0", "", ""},
      {{"update", "a.bin", "--count", "1001"}, "count out of range (1..1000): 1001", "", ""},
      {{"update", "a.bin", "--count", "-1"}, "invalid count: -1", "", ""},
      {{"update", "a.bin", "--count", "2", "--wait", "1"}, "", "update", "a.bin"},
      {{"update", "a.bin", "--count", "2", "--wait", "86400"}, "", "update", "a.bin"},
      {{"update", "a.bin", "--count", "2", "--wait", "0"}, "wait out of range (1..86400): 0", "", ""},
      {{"update", "a.bin", "--count", "2", "--wait", "86401"}, "wait out of range (1..86400): 86401", "", ""},
      {{"update", "a.bin", "--all", "--parallel", "1"}, "", "update", "a.bin"},
      // "--" ends the options: a file whose name begins with '-'.
      {{"update", "--yes", "--", "-fw.bin"}, "", "update", "-fw.bin"},
      {{"checksum", "--", "--fw.bin"}, "", "checksum", "--fw.bin"},
      {{"update", "--", "fw.bin", "--yes"}, "update: wrong number of arguments", "", ""},
      // A single-value option given twice is refused; --address and --fault add up.
      {{"update", "a.bin", "--all", "--parallel", "3", "--parallel", "5"}, "--parallel given twice", "", ""},
      {{"update", "a.bin", "--tag", "a", "--tag", "b"}, "--tag given twice", "", ""},
      {{"update", "a.bin", "--yes", "--yes"}, "--yes given twice", "", ""},
      {{"update", "a.bin", "--fault", "stall", "--fault", "hang"}, "", "update", "a.bin"},
      // --parallel says how many units of a station are connected at once: one unit has none.
      {{"update", "a.bin", "--parallel", "3"},
       "update: --parallel applies to a station (--all, --count N or several --address)",
       "",
       ""},
      {{"update", "a.bin", "--address", "c8:47:8c:1a:2b:3c", "--parallel", "3"},
       "update: --parallel applies to a station (--all, --count N or several --address)",
       "",
       ""},
      {{"update", "a.bin", "--all", "--parallel", "7"}, "", "update", "a.bin"},
      {{"update", "a.bin", "--all", "--parallel", "0"}, "parallel out of range (1..7): 0", "", ""},
      {{"update", "a.bin", "--scanners", "1"}, "", "update", "a.bin"},
      {{"update", "a.bin", "--scanners", "16"}, "", "update", "a.bin"},
      {{"update", "a.bin", "--scanners", "0"}, "scanners out of range (1..16): 0", "", ""},
      {{"update", "a.bin", "--scanners", "17"}, "scanners out of range (1..16): 17", "", ""},
      {{"update", "a.bin", "--max-links", "1"}, "", "update", "a.bin"},
      {{"update", "a.bin", "--max-links", "16"}, "", "update", "a.bin"},
      {{"update", "a.bin", "--max-links", "0"}, "max-links out of range (1..16): 0", "", ""},
      {{"update", "a.bin", "--max-links", "17"}, "max-links out of range (1..16): 17", "", ""},
      {{"update", "a.bin", "--mtu", "23"}, "", "update", "a.bin"},
      {{"update", "a.bin", "--mtu", "517"}, "", "update", "a.bin"},
      {{"update", "a.bin", "--latency", "0"}, "", "update", "a.bin"},
      {{"update", "a.bin", "--latency", "60000"}, "", "update", "a.bin"},
      {{"update", "a.bin", "--latency", "60001"}, "latency out of range (0..60000): 60001", "", ""},
      {{"scan", "--seconds", "1"}, "", "scan", ""},
      {{"scan", "--seconds", "600"}, "", "scan", ""},
      {{"scan", "--seconds", "601"}, "seconds out of range (1..600): 601", "", ""},
      {{"update", "a.bin", "--fault", "stall@1"}, "", "update", "a.bin"},
      {{"update", "a.bin", "--fault", "stall@16", "--scanners", "16"}, "", "update", "a.bin"},
      {{"update", "a.bin", "--fault", "stall@0"}, "scanner out of range (1..16): 0", "", ""},
      {{"update", "a.bin", "--fault", "stall@17"}, "scanner out of range (1..16): 17", "", ""},
      {{"update", "a.bin", "--fault", "@2"}, "--fault needs a fault name (see tavo-ota faults)", "", ""},
      {{"make-sample", "o.bin", "1"}, "", "make-sample", "o.bin"},
      {{"make-sample", "o.bin", "1073741824"}, "", "make-sample", "o.bin"},
      {{"make-sample", "o.bin", "1073741825"}, "size too large: 1073741825", "", ""},
      {{"make-sample", "o.bin", "5", "--seed", "18446744073709551615"}, "", "make-sample", "o.bin"},
      {{"make-sample", "o.bin", "5", "--seed", "18446744073709551616"}, "invalid seed: 18446744073709551616", "", ""},
      // A production line's options: each bound on both sides, each where it applies and nowhere else.
      {{"update", "a.bin", "--all", "--retry", "0"}, "", "update", "a.bin"},
      {{"update", "a.bin", "--all", "--retry", "5"}, "", "update", "a.bin"},
      {{"update", "a.bin", "--all", "--retry", "6"}, "retry out of range (0..5): 6", "", ""},
      {{"update", "a.bin", "--all", "--retry", "-1"}, "invalid retry: -1", "", ""},
      {{"update", "a.bin", "--retry", "1"},
       "update: --retry applies to a station (--all, --count N, --addresses or several --address)",
       "",
       ""},
      {{"update", "a.bin", "--address", "c8:47:8c:1a:2b:3c", "--retry", "0"},
       "update: --retry applies to a station (--all, --count N, --addresses or several --address)",
       "",
       ""},
      {{"update", "a.bin", "--all", "--min-rssi", "-127"}, "", "update", "a.bin"},
      {{"update", "a.bin", "--count", "2", "--min-rssi", "20"}, "", "update", "a.bin"},
      {{"update", "a.bin", "--all", "--min-rssi", "-128"}, "min-rssi out of range (-127..20): -128", "", ""},
      {{"update", "a.bin", "--all", "--min-rssi", "21"}, "min-rssi out of range (-127..20): 21", "", ""},
      {{"update", "a.bin", "--all", "--min-rssi", "-70dBm"}, "invalid min-rssi: -70dBm", "", ""},
      {{"update", "a.bin", "--all", "--min-rssi", ""}, "invalid min-rssi: ", "", ""},
      {{"update", "a.bin", "--min-rssi", "-70"}, "update: --min-rssi applies to --all and --count", "", ""},
      {{"update", "a.bin", "--address", "c8:47:8c:1a:2b:3c", "--address", "c8:47:8c:1a:2b:3d", "--name-prefix", "T"},
       "update: --name-prefix applies to --all and --count",
       "",
       ""},
      {{"scan", "--min-rssi", "-70", "--name-prefix", "TAVO"}, "", "scan", ""},
      {{"update", "a.bin", "--all", "--name-prefix", std::string(248, 'n')}, "", "update", "a.bin"},
      {{"update", "a.bin", "--all", "--name-prefix", std::string(249, 'n')},
       "--name-prefix needs a text of 1 to 248 bytes",
       "",
       ""},
      {{"update", "a.bin", "--all", "--name-prefix", ""}, "--name-prefix needs a text of 1 to 248 bytes", "", ""},
      {{"update", "a.bin", "--all", "--name-prefix", "[OTA] "}, "--name-prefix needs a text of 1 to 248 bytes", "", ""},
      {{"update", "a.bin", "--all", "--report-dir", "r", "--skip-updated"}, "", "update", "a.bin"},
      {{"update", "a.bin", "--all", "--skip-updated"},
       "update: --skip-updated needs --report-dir DIR: the records there are its evidence",
       "",
       ""},
      {{"update", "a.bin", "--report-dir", "r", "--skip-updated"},
       "update: --skip-updated applies to a station (--all, --count N, --addresses or several --address)",
       "",
       ""},
      {{"update", "a.bin", "--dry-run"}, "", "update", "a.bin"},
      {{"update", "a.bin", "--all", "--dry-run", "--dry-run"}, "--dry-run given twice", "", ""},
      {{"scan", "--dry-run"}, "scan: --dry-run applies to update only", "", ""},
      {{"update", "a.bin", "--json"}, "", "update", "a.bin"},
      {{"scan", "--json"}, "", "scan", ""},
      {{"checksum", "a.bin", "--json"}, "", "checksum", "a.bin"},
      {{"make-sample", "o.bin", "5", "--json"},
       "make-sample: --json applies to update, scan and checksum only",
       "",
       ""},
      {{"checksum", "a.bin", "--log", "l.txt"}, "checksum: --log applies to update and scan only", "", ""},
      {{"update", "a.bin", "--log", ""}, "--log needs a file name", "", ""},
      {{"update", "a.bin", "--log", "r.json", "--report", "r.json"},
       "update: --log and --report name the same file",
       "",
       ""},
      {{"update", "a.bin", "--addresses", ""}, "--addresses needs a file name", "", ""},
      {{"update", "a.bin", "--addresses", "a.txt", "--name", "TAVO S"},
       "update: --address and --name exclude each other",
       "",
       ""},
      {{"update", "a.bin", "--addresses", "a.txt", "--all"},
       "update: choose the units one way: --address, --name, --all or --count",
       "",
       ""},
  };
  for (auto& c : cases) {
    auto r = parseCli(c.args);
    if (!c.error.empty()) {
      ASSERT_FALSE(r) << c.error;
      EXPECT_EQ(r.error().text, c.error);
      continue;
    }
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->verb, c.verb);
    EXPECT_EQ(r->file, c.file);
  }
  auto link = parseCli(std::vector<std::string>{"update", "a.bin", "--mtu", "23", "--latency", "15", "--fault",
                                                "notify-stops,stall", "--fault", "hang", "--verbose"});
  ASSERT_TRUE(link) << link.error().text;
  EXPECT_EQ(link->mtu, 23);
  EXPECT_EQ(link->latencyMs, 15u);
  EXPECT_EQ(link->faults, (std::vector<faultChoice>{{"notify-stops"}, {"stall"}, {"hang"}}));
  EXPECT_TRUE(link->verbose);
  EXPECT_TRUE(link->simulatedOptions);
  EXPECT_EQ(parseCli(std::vector<std::string>{"update", "a", "--address", "C8-47-8C-1A-2B-3C"})->addresses,
            std::vector<uint64_t>{0xC8478C1A2B3Cu});
  EXPECT_EQ(parseCli(std::vector<std::string>{"update", "a", "--address", "c8478C1A2b3c"})->addresses,
            std::vector<uint64_t>{0xC8478C1A2B3Cu});
  // The values at their bounds are the values taken.
  auto edges = parseCli(std::vector<std::string>{"update", "a.bin", "--count", "1000", "--wait", "86400", "--parallel",
                                                 "7", "--scanners", "16", "--max-links", "16", "--latency", "60000",
                                                 "--fault", "stall@16", "--tag", std::string(200, 't')});
  ASSERT_TRUE(edges) << edges.error().text;
  EXPECT_EQ(edges->count, 1000);
  EXPECT_EQ(edges->waitSeconds, 86400);
  EXPECT_EQ(edges->parallel, 7);
  EXPECT_EQ(edges->scanners, 16);
  EXPECT_EQ(edges->maxLinks, 16);
  EXPECT_EQ(edges->latencyMs, 60000u);
  EXPECT_EQ(edges->faults, (std::vector<faultChoice>{{"stall", 16}}));
  EXPECT_EQ(edges->tag, std::string(200, 't'));
  auto sample =
      parseCli(std::vector<std::string>{"make-sample", "o.bin", "1073741824", "--seed", "18446744073709551615"});
  ASSERT_TRUE(sample) << sample.error().text;
  EXPECT_EQ(sample->size, 1ull << 30);
  EXPECT_EQ(sample->seed, 18446744073709551615ull);
  auto seconds = parseCli(std::vector<std::string>{"scan", "--seconds", "600"});
  ASSERT_TRUE(seconds) << seconds.error().text;
  EXPECT_EQ(seconds->seconds, 600);
  auto line = parseCli(std::vector<std::string>{"update", "a.bin", "--all", "--retry", "5", "--min-rssi", "-127",
                                                "--name-prefix", "[OTA] TAVO", "--report-dir", "r", "--skip-updated",
                                                "--dry-run", "--json", "--log", "l.txt"});
  ASSERT_TRUE(line) << line.error().text;
  EXPECT_EQ(line->retry, 5);
  EXPECT_EQ(line->minRssi, -127);
  EXPECT_EQ(line->namePrefix, "TAVO") << "the row as scan prints it, or the name";
  EXPECT_TRUE(line->skipUpdated && line->dryRun && line->json);
  EXPECT_EQ(line->logFile, "l.txt");
}

// The platform Windows' own Bluetooth gives: it has no simulated world to edit.
struct windowsBluetooth final : cliPlatform {
  bool simulated() const override { return false; }
  std::vector<cliFault> faults() const override { return {}; }
  Status begin(const cliArgs&, uint64_t) override { return fail("no Bluetooth in this test"); }
  pairedDevice stepOne() override { return {}; }
  std::string version() override { return ""; }
  bool release() override { return false; }
  platformVerdict verdict(uint64_t, std::span<const uint8_t>, bool) override { return {}; }
  std::string endOfRun() override { return ""; }
  std::string hostName() override { return "bench"; }
};

// Each option of the simulated world is refused where there is none, before anything runs; the
// same command without it goes on to the platform.
TEST(TavoOtaArgs, SimulatedOptionsRefusedOnWindows) {
  test::scratchDir dir;
  const std::string image = dir.file("fw.bin", sampleImage(300, 1));
  const std::string refusal =
      "tavo-ota: --fault, --scanners, --max-links, --mtu, --latency and --real-time apply to the simulated world "
      "only\nsee tavo-ota --help\n";
  const std::vector<std::vector<std::string>> cases = {
      {"update", image, "--fault", "stall"}, {"update", image, "--scanners", "2"},
      {"update", image, "--max-links", "3"}, {"update", image, "--mtu", "100"},
      {"update", image, "--latency", "5"},   {"update", image, "--real-time"},
      {"scan", "--scanners", "2"},           {"scan", "--real-time"},
      {"scan", "--fault", "adapter-off"},
  };
  for (const auto& args : cases) {
    std::string what;
    for (const std::string& a : args) what += a + " ";
    for (bool none : {false, true}) {
      windowsBluetooth windows;
      std::istringstream in;
      std::ostringstream out, err;
      EXPECT_EQ(runCli(args, {in, out, err}, none ? nullptr : &windows), exitUsage) << what;
      EXPECT_EQ(err.str(), refusal) << what << (none ? "(no platform)" : "");
      EXPECT_EQ(out.str(), "");
    }
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"update", image, "--yes"}, std::vector<std::string>{"scan"}}) {
    windowsBluetooth windows;
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(runCli(args, {in, out, err}, &windows), exitUsage);
    EXPECT_EQ(err.str(), "tavo-ota: no Bluetooth in this test\nsee tavo-ota --help\n") << args[0];
  }
}

// The one run folder a --report-dir holds ("" for none or several).
std::string runFolder(const std::string& dir) {
  std::vector<std::string> runs;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.is_directory()) runs.push_back(e.path().string());
  return runs.size() == 1 ? runs.front() : std::string();
}

// One command line run in this process against the simulated world.
struct cli {
  test::scratchDir dir;
  std::string in;                // what the operator types
  std::function<void()> onRead;  // runs when the tool first reads the terminal
  // Runs with the output so far whenever the tool writes (what a person would watch for).
  std::function<void(const std::string& out)> onOutput;
  // Told the simulated world as the run ends.
  std::function<void(sim::simWorld&)> atEnd;
  // What the process's signal handlers would fill (a test sends a Ctrl+C by counting one).
  interruptSignals signals;
  bool terminal = false;
  int columns = 0;
  bool vt = false;  // the terminal takes escape sequences
  std::string out, err;
  int status = -1;

  std::string image(size_t size, uint64_t seed = 7) { return dir.file("fw.bin", sampleImage(size, seed)); }
  int run(std::vector<std::string> args) {
    // The operator's keys arrive only when the tool reads them.
    struct typed : std::streambuf {
      explicit typed(cli& c) : c(c) {}
      int underflow() override {
        if (gptr() == egptr() && !given) {
          given = true;
          if (c.onRead) std::exchange(c.onRead, nullptr)();
          setg(c.in.data(), c.in.data(), c.in.data() + c.in.size());
        }
        return gptr() == egptr() ? traits_type::eof() : traits_type::to_int_type(*gptr());
      }
      cli& c;
      bool given = false;
    } buffer(*this);
    std::istream input(&buffer);
    struct watched : std::stringbuf {
      explicit watched(cli& c) : c(c) {}
      int sync() override {
        if (c.onOutput) c.onOutput(str());
        return 0;
      }
      cli& c;
    } written(*this);
    std::ostream o(&written);
    std::ostringstream e;
    simulatedPlatform world;
    world.atEnd = atEnd;
    signals.interrupts = 0;
    signals.terminate = false;
    signals.flashing = 0;
    signals.settled = false;
    status = runCli(args, {input, o, e, terminal, columns, &signals, vt}, &world);
    out = written.str();
    err = e.str();
    return status;
  }
  bool has(const std::string& text) const { return out.find(text) != std::string::npos; }
  int count(const std::string& text) const {
    int n = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
  }
};

// A bad argument is one line that says what is wrong and where the help is, on standard error.
TEST(TavoOtaRun, UsageOnBadArguments) {
  cli c;
  EXPECT_EQ(c.run({"update"}), exitUsage);
  EXPECT_TRUE(c.out.empty());
  EXPECT_EQ(c.err, "tavo-ota: update: wrong number of arguments\nsee tavo-ota --help\n");
  EXPECT_EQ(c.run({"update", c.image(300), "--fault", "gremlins"}), exitUsage);
  EXPECT_EQ(c.err, "tavo-ota: unknown fault: gremlins (see tavo-ota faults)\nsee tavo-ota --help\n");
}

// A bench script's `tavo-ota --help` reads the usage from standard output and gets 0; nothing runs.
// Only alone: on an update's line --help or --version is a usage error, and as an option's value
// it is that value, never a reason to end with 0 and nothing sent.
TEST(TavoOtaRun, HelpIsNoError) {
  for (std::vector<std::string> args : {std::vector<std::string>{"--help"}, {"-h"}, {"help"}}) {
    cli c;
    EXPECT_EQ(c.run(args), exitUpdated) << args[0];
    EXPECT_NE(c.out.find("usage: tavo-ota update FIRMWARE.bin"), std::string::npos);
    EXPECT_NE(c.out.find("Exit status: 0 updated"), std::string::npos);
    EXPECT_EQ(c.err, "");
  }
  struct {
    std::vector<std::string> args;
    int status;
    std::string says;
  } elsewhere[] = {
      {{"update", "@image", "--help"}, exitUsage, "tavo-ota: --help goes alone, first on the line: tavo-ota --help"},
      {{"update", "@image", "--all", "--version"}, exitUsage, "--version goes alone"},
      {{"--version", "update", "@image"}, exitUsage, "--version goes alone"},
      {{"update", "@image", "-h", "--yes"}, exitUsage, "-h goes alone"},
      {{"update", "@image", "--yes", "--name", "-h"}, exitUntouched, "no device named -h was found"},
      {{"update", "@image", "--yes", "--tag", "--version"}, exitUpdated, ""},
  };
  for (const auto& k : elsewhere) {
    cli c;
    std::vector<std::string> args;
    for (const std::string& a : k.args) args.push_back(a == "@image" ? c.image(300) : a);
    EXPECT_EQ(c.run(args), k.status) << k.says << "\n" << c.out << c.err;
    EXPECT_EQ(c.out.find("usage: tavo-ota"), std::string::npos) << k.says;
    EXPECT_NE((c.out + c.err).find(k.says), std::string::npos) << k.says << "\n" << c.out << c.err;
  }
}

// The whole road at each ATT MTU: the application's own search, connection and update.
TEST(TavoOtaRun, UpdatesAtEachMTU) {
  struct mtuCase {
    int mtu, payload;
  } cases[] = {{23, 11}, {247, 235}, {517, 235}};
  for (const mtuCase& m : cases) {
    cli c;
    const std::string f = c.image(5000);
    EXPECT_EQ(c.run({"update", f, "--yes", "--mtu", std::to_string(m.mtu)}), exitUpdated) << c.out << c.err;
    EXPECT_TRUE(c.has(fmt("  ATT MTU: %d; GATT write limit: %d; payload: %d\n", m.mtu, m.mtu - 3, m.payload))) << c.out;
    EXPECT_EQ(c.count("  ATT MTU: "), 1) << m.mtu;
    EXPECT_TRUE(c.has("  BIN SHA-256: " + hexLower(sha256(sampleImage(5000, 7))) + "\n"));
    EXPECT_TRUE(c.has("  BLE: выбран ранее подтверждённый MAC: C8:47:8C:1A:2B:3C\n"));
    EXPECT_TRUE(c.has("] 100% Команда REBOOT отправлена\n"));
    EXPECT_TRUE(c.has("module flash equals image: yes\n"));
    EXPECT_TRUE(
        c.has(fmt("module reboot checksum: 0x%08X length: 5000 matched: yes\n", imageChecksum(sampleImage(5000, 7)))));
    EXPECT_TRUE(c.has("updated: TAVO S C8:47:8C:1A:2B:3C, 5000 bytes in ")) << c.out;
    EXPECT_EQ(c.out.find('\r'), std::string::npos) << "no redrawn line when the output is not a terminal";
    EXPECT_EQ(c.out.find("platform objects left alive"), std::string::npos) << c.out;
  }
}

// Every line the tool prints about the update comes from the application: its event log, with
// the stamps the log gives it, and its progress records.
TEST(TavoOtaRun, PrintsTheApplicationsOwnLog) {
  cli c;
  ASSERT_EQ(c.run({"update", c.image(3000), "--yes", "--verbose"}), exitUpdated) << c.out;
  for (const char* line :
       {"Поиск BLE (active scan), шаг 4. Предыдущий сканер: TAVO S",
        "--- OTA start: [OTA] TAVO S | C8:47:8C:1A:2B:3C | -58 dBm ---", "Подключение BLE",
        "Connect C8:47:8C:1A:2B:3C (address type 1), attempt 1/3", "OTA service найден, TX/RX и NOTIFY готовы.",
        "Подготовка завершена: разрешено стирание Flash.", "NVDS_TYPE WRITE -> 00", "OTA: передача завершена."})
    EXPECT_TRUE(c.has(line)) << line << "\n" << c.out;
  std::istringstream lines(c.out);
  int stamped = 0;
  for (std::string l; std::getline(lines, l);)
    if (l.size() > 10 && l[2] == ':' && l[5] == ':' && l.substr(8, 2) == "  ") ++stamped;
  EXPECT_GT(stamped, 20);
}

TEST(TavoOtaRun, FailuresAndTheirExitStatus) {
  struct failCase {
    const char* fault;
    std::string err;
    int attempts;
    int status;
  } cases[] = {
      {"device-absent", "устройство не найдено; повторите поиск", 3, exitUntouched},
      {"lookup-never-completes", "BLE device: тайм-аут Windows BLE (20s)", 3, exitUntouched},
      {"services-unreachable", "OTA service: GATT: устройство недоступно (Unreachable)", 3, exitUntouched},
      {"characteristics-protocol-error", "GATT: ошибка протокола (ProtocolError)", 3, exitUntouched},
      {"notify-refused", "подписка NOTIFY: GATT: доступ запрещен (AccessDenied)", 3, exitUntouched},
      {"duplicate-ota-service", "дублирующий OTA service", 3, exitUntouched},
      {"writes-never-complete", "NVDS_TYPE: тайм-аут Windows BLE (5s)", 1, exitUntouched},
      {"notify-flood", "переполнение очереди BLE уведомлений", 1, exitUntouched},
      {"stall", "запись 0x00010B04 (2820/3000): WRITE_DATA: тайм-аут NOTIFY (10s)", 1, exitTouched},
  };
  for (const failCase& f : cases) {
    cli c;
    EXPECT_EQ(c.run({"update", c.image(3000), "--yes", "--fault", f.fault}), f.status) << f.fault << "\n" << c.out;
    EXPECT_TRUE(c.has("  ОШИБКА: " + f.err + "\n")) << f.fault << "\n" << c.out;
    EXPECT_EQ(c.count("  Connect failed: "), f.attempts == 3 ? 3 : 0) << f.fault;
    EXPECT_TRUE(c.has(f.status == exitTouched
                          ? "FAILED after erasing began: " + f.err + "; the module needs a new update"
                          : "not updated: " + f.err + " (flash untouched)"))
        << f.fault << "\n"
        << c.out;
    EXPECT_TRUE(c.has(f.status == exitTouched ? "module reboot checksum: none\n" : "module flash untouched\n"))
        << f.fault;
  }
}

TEST(TavoOtaRun, RetryAfterOneFailedAttempt) {
  cli c;
  EXPECT_EQ(c.run({"update", c.image(300), "--yes", "--fault", "services-unreachable-once"}), exitUpdated);
  EXPECT_EQ(c.count("  Connect failed: OTA service: GATT: устройство недоступно (Unreachable)\n"), 1);
  EXPECT_TRUE(c.has("  WinRT: GetCharacteristicsAsync (Uncached) — начало\n"));
}

// The search runs as the window's: a second pass only when the first missed the scanner, and a
// scanner seen before the adapter went off is still the target.
TEST(TavoOtaRun, TheSearchesPasses) {
  const std::string retry = "BLE: сканер не найден или поиск неполный. Повторный активный поиск (10 с).";
  cli found;
  EXPECT_EQ(found.run({"update", found.image(300), "--yes"}), exitUpdated);
  EXPECT_FALSE(found.has(retry));
  cli missing;
  EXPECT_EQ(missing.run({"update", missing.image(300), "--yes", "--fault", "no-advert"}), exitUntouched);
  EXPECT_TRUE(missing.has(retry));
  EXPECT_TRUE(missing.has("not updated: no device with the OTA service was found (flash untouched)")) << missing.out;
  cli aborted;
  EXPECT_EQ(aborted.run({"update", aborted.image(300), "--yes", "--fault", "adapter-off"}), exitUpdated) << aborted.out;
  EXPECT_TRUE(aborted.has("BLE: первый проход: Bluetooth LE scan aborted. Проверьте адаптер и включение Bluetooth"));
}

// A platform call that hangs: the preflight watchdog's alarm ends the run, flash untouched.
TEST(TavoOtaRun, HangRaisesTheWatchdog) {
  cli c;
  EXPECT_EQ(c.run({"update", c.image(3000), "--yes", "--fault", "hang"}), exitUntouched) << c.out;
  EXPECT_TRUE(c.has("  ТАЙМ-АУТ подготовки OTA (35 с без продвижения): Connect C8:47:8C:1A:2B:3C")) << c.out;
  EXPECT_TRUE(c.has("module flash untouched\n"));
  EXPECT_TRUE(c.has("not updated: ")) << c.out;
  cli never;
  EXPECT_EQ(never.run({"update", never.image(3000), "--yes", "--fault", "lookup-never-returns"}), exitUntouched);
  EXPECT_TRUE(never.has("  ТАЙМ-АУТ подготовки OTA (35 с без продвижения): ")) << never.out;
  EXPECT_EQ(never.out.find("platform objects left alive"), std::string::npos) << never.out;
}

// Without --yes the start question is asked on the terminal; only y starts the update.
TEST(TavoOtaRun, AsksTheStartQuestion) {
  cli no;
  no.in = "n\n";
  EXPECT_EQ(no.run({"update", no.image(300)}), exitUntouched);
  EXPECT_TRUE(no.has("Начать обновление? [y/N] ")) << no.out;
  EXPECT_TRUE(no.has("not updated: the update was not confirmed (flash untouched)")) << no.out;
  EXPECT_TRUE(no.has("module flash untouched"));
  cli eof;
  EXPECT_EQ(eof.run({"update", eof.image(300)}), exitUntouched);
  cli yes;
  yes.in = "Y\n";
  EXPECT_EQ(yes.run({"update", yes.image(300)}), exitUpdated) << yes.out;
  // y or yes in any case, blanks around it taken away; anything else is No.
  struct answerCase {
    const char* typed;
    bool starts;
  } answers[] = {{"yes\n", true},   {"YES\n", true}, {"  y \r\n", true}, {"\tYes\t\n", true},
                 {"\n", false},     {"ye\n", false}, {"yes!\n", false},  {"y y\n", false},
                 {"yess\n", false}, {"да\n", false}, {"1\n", false}};
  for (const answerCase& k : answers) {
    cli c;
    c.in = k.typed;
    EXPECT_EQ(c.run({"update", c.image(300)}), k.starts ? exitUpdated : exitUntouched) << k.typed;
    EXPECT_EQ(c.count("Начать обновление? [y/N] "), 1) << k.typed;
  }
}

// The BIN is read, checked and hashed once: a file replaced (by one of the same size) after the
// check, before the first write and again once the writing began, changes nothing that is flashed,
// hashed, checked or reported — for one unit and for every unit of a station.
TEST(TavoOtaRun, TheImageCheckedIsTheImageSentAndRecorded) {
  const std::vector<uint8_t> approved = sampleImage(20000, 7);
  const std::string approvedSha = hexLower(sha256(approved));
  for (const bool station : {false, true}) {
    SCOPED_TRACE(station ? "a station" : "one unit");
    cli c;
    const std::string f = c.image(20000, 7);
    const std::string reports = (c.dir.path / "reports").string();
    std::vector<std::string> args = {"update", f, "--expect-sha256", approvedSha};
    if (station) args.insert(args.end(), {"--all", "--scanners", "3", "--parallel", "1", "--report-dir", reports});
    else args.insert(args.end(), {"--report", (c.dir.path / "one.json").string()});
    c.in = "y\n";
    c.onRead = [&] { c.image(20000, 8); };  // before anything connects
    bool replacedAgain = false;
    c.onOutput = [&](const std::string& out) {
      if (!replacedAgain && out.find("Стирание завершено. Запись прошивки.") != std::string::npos) {
        replacedAgain = true;
        c.image(20000, 9);  // while the units write
      }
    };
    std::vector<bool> flashes;
    c.atEnd = [&](sim::simWorld& w) {
      for (int i = 0; i < (station ? 3 : 1); ++i)
        flashes.push_back(w.ble().findModule(sim::scannerAddressOf(i))->flashEquals(approved));
    };
    EXPECT_EQ(c.run(args), exitUpdated) << c.out << c.err;
    EXPECT_TRUE(replacedAgain);
    EXPECT_EQ(flashes, std::vector<bool>(station ? 3 : 1, true)) << "every module holds the approved image";
    EXPECT_EQ(c.count("BIN SHA-256: " + approvedSha), station ? 3 : 1) << c.out;
    EXPECT_EQ(c.count("module flash equals image: yes"), station ? 3 : 1) << c.out;
    std::vector<std::string> files;
    if (station) {
      const std::string run = runFolder(reports);
      for (int i = 0; i < 3; ++i)
        files.push_back(run + "/" + unitReportName(device{.Address = sim::scannerAddressOf(i)}.MAC()));
      files.push_back(run + "/summary.json");
    } else {
      files.push_back((c.dir.path / "one.json").string());
    }
    for (const std::string& path : files) {
      std::ifstream r(path);
      std::stringstream text;
      text << r.rdbuf();
      EXPECT_NE(text.str().find("\"sha256\": \"" + approvedSha + "\""), std::string::npos) << path;
      EXPECT_EQ(text.str().find("\"outcome\": \"failed"), std::string::npos) << path;
    }
  }
}

// --address names the target: no search, and another device than step 1's is questioned.
TEST(TavoOtaRun, AddressGivenSkipsTheSearch) {
  cli c;
  EXPECT_EQ(c.run({"update", c.image(300), "--yes", "--address", "C8:47:8C:1A:2B:3C"}), exitUpdated) << c.out;
  EXPECT_FALSE(c.has("Поиск BLE (active scan)"));
  EXPECT_TRUE(c.has("Connect C8:47:8C:1A:2B:3C (address type 2), attempt 1/3"));
  cli other;
  other.in = "n\n";
  EXPECT_EQ(other.run({"update", other.image(300), "--address", "5C:3A:1F:2B:4D:6E"}), exitUntouched);
  EXPECT_TRUE(other.has("MAC выбранного устройства отличается от шага 1.")) << other.out;
}

// On a PC that has just started Windows has seen no advertisement, and a lookup by address finds
// nothing: a unit given by its address is looked for in one short search of its own, said in the
// log, and then found, alone as in a station by addresses.
TEST(TavoOtaRun, AddressOnAPCThatHasJustStarted) {
  const std::string search = "не найден: Windows ещё не видел его в эфире; поиск объявления (до 5 с)";
  cli c;
  EXPECT_EQ(c.run({"update", c.image(300), "--yes", "--address", "C8:47:8C:1A:2B:3C", "--fault", "cold-pc"}),
            exitUpdated)
      << c.out;
  EXPECT_EQ(c.count(search), 1) << c.out;
  EXPECT_FALSE(c.has("attempt 2/3")) << "found by the lookup made again, in the first attempt";
  EXPECT_TRUE(c.has("updated: TAVO S C8:47:8C:1A:2B:3C, 300 bytes")) << c.out;
  cli station;
  EXPECT_EQ(station.run({"update", station.image(300), "--yes", "--force-mac", "--scanners", "2", "--address",
                         "C8:47:8C:1A:2B:3C", "--address", "C8:47:8C:1A:2B:3D", "--fault", "cold-pc"}),
            exitUpdated)
      << station.out;
  EXPECT_EQ(station.count("WinRT: BluetoothLEDevice C8:47:8C:1A:2B:3C " + search), 1) << station.out;
  EXPECT_EQ(station.count("WinRT: BluetoothLEDevice C8:47:8C:1A:2B:3D " + search), 1) << station.out;
}

TEST(TavoOtaRun, NameChoosesTheRow) {
  cli c;
  EXPECT_EQ(c.run({"update", c.image(300), "--yes", "--name", "JBL Flip 5"}), exitUntouched) << c.out;
  EXPECT_TRUE(c.has("not updated: JBL Flip 5 offers no OTA service")) << c.out;
  cli scanned;  // as `scan` prints the row
  EXPECT_EQ(scanned.run({"update", scanned.image(300), "--yes", "--name", "[OTA] TAVO S"}), exitUpdated) << scanned.out;
  cli none;
  EXPECT_EQ(none.run({"update", none.image(300), "--yes", "--name", "Nobody"}), exitUntouched);
  EXPECT_TRUE(none.has("not updated: no device named Nobody was found (flash untouched)")) << none.out;
  // Step 1's scanner not in reach: the search keeps its row, remembered, never seen; no name takes it.
  cli gone;
  EXPECT_EQ(gone.run({"update", gone.image(300), "--yes", "--fault", "no-advert", "--name", "TAVO S"}), exitUntouched);
  EXPECT_TRUE(gone.has("not updated: no device named TAVO S was found (flash untouched)")) << gone.out;
}

TEST(TavoOtaRun, AFaultThatCannotTakeEffectIsRefused) {
  cli c;
  EXPECT_EQ(c.run({"update", c.image(940), "--yes", "--fault", "data-no-answer"}), exitUsage);
  EXPECT_NE(c.err.find("the fault data-no-answer cannot take effect on this update: it acts on data frame 5; this "
                       "update sends 4"),
            std::string::npos)
      << c.err;
  EXPECT_EQ(c.run({"update", c.image(941), "--yes", "--fault", "data-no-answer"}), exitTouched);
  // The command line runs no preparation, and a scan no update.
  EXPECT_EQ(c.run({"update", c.image(941), "--yes", "--fault", "pair-access-denied"}), exitUsage);
  EXPECT_NE(c.err.find("the fault pair-access-denied acts on the pairing of the preparation, which the command line "
                       "does not run"),
            std::string::npos)
      << c.err;
  EXPECT_EQ(c.run({"scan", "--fault", "stall"}), exitUsage);
  EXPECT_NE(c.err.find("the fault stall acts on an update, not on a scan"), std::string::npos) << c.err;
  EXPECT_EQ(c.run({"scan", "--fault", "adapter-off"}), exitUpdated)
      << "the scanner advertises before the adapter goes off";
}

TEST(TavoOtaRun, ProgressOnATerminalIsOneLineRedrawn) {
  cli c;
  c.terminal = true;
  ASSERT_EQ(c.run({"update", c.image(20000), "--yes"}), exitUpdated) << c.out;
  EXPECT_NE(c.out.find("\r[#"), std::string::npos);
  EXPECT_TRUE(c.has(" kB/s  ETA ")) << c.out;
  EXPECT_TRUE(c.has("Запись прошивки  ")) << c.out;
  // Log lines start on a line of their own: the progress line is wiped first.
  EXPECT_EQ(c.out.find("] 20% Запись прошивки  0 / 20 kB  OTA"), std::string::npos);
}

// A station's progress is one line per unit, redrawn in place with the terminal's escape
// sequences where the terminal takes them. A console without them (Windows before 10, Windows 10's
// legacy console) gets plain lines, as a pipe does; one unit's line needs only a carriage return.
TEST(TavoOtaRun, ProgressOnConsolesWithAndWithoutEscapeSequences) {
  struct console {
    const char* name;
    bool terminal, vt;
    bool station;
    bool escapes;  // cursor movement and erasing are written
    bool redrawn;  // a progress line is redrawn with a carriage return
  } consoles[] = {
      {"station, terminal with escapes", true, true, true, true, true},
      {"station, console without escapes", true, false, true, false, false},
      {"station, pipe", false, false, true, false, false},
      {"one unit, console without escapes", true, false, false, false, true},
  };
  for (const console& k : consoles) {
    cli c;
    c.terminal = k.terminal;
    c.vt = k.vt;
    std::vector<std::string> args{"update", c.image(20000), "--yes"};
    if (k.station)
      for (std::string more : {"--scanners", "2", "--all"}) args.push_back(more);
    ASSERT_EQ(c.run(args), exitUpdated) << k.name << "\n" << c.out;
    EXPECT_EQ(c.out.find('\x1b') != std::string::npos, k.escapes) << k.name << "\n" << c.out;
    EXPECT_EQ(c.out.find("\r[") != std::string::npos, k.redrawn) << k.name << "\n" << c.out;
    if (k.station) {
      EXPECT_TRUE(c.has("[C8:47:8C:1A:2B:3C] [")) << k.name << "\n" << c.out;
      EXPECT_TRUE(c.has("[C8:47:8C:1A:2B:3D] [")) << k.name << "\n" << c.out;
    }
  }
}

// What the platform's handlers of Windows' shutdown read: the units whose flash is being erased or
// written now, and, once the run's records are all written, that they are.
TEST(TavoOtaSignals, FlashingUnitsAreCountedAndTheRunSettles) {
  interruptSignals signals;
  std::istringstream in;
  std::ostringstream out, err;
  consoleView v({in, out, err}, true);
  interruptHub hub(&signals, v, true);
  headlessUi uiA, uiB;
  appDriver a(uiA), b(uiB);
  interruptHub::unit ua, ub;
  const auto flash = [](scannerSession& s) {
    s.app.busy = true;
    s.app.currentGuard = std::make_shared<connectGuard>();
    s.app.currentGuard->last = clock().now();
    ASSERT_TRUE(s.app.currentGuard->allowed(clock().now()));
  };
  a.session.app.busy = true;  // connecting: nothing erased yet
  a.session.app.currentGuard = std::make_shared<connectGuard>();
  hub.poll(ua, a.session);
  EXPECT_EQ(signals.flashing.load(), 0);
  flash(a.session);
  hub.poll(ua, a.session);
  hub.poll(ua, a.session);
  EXPECT_EQ(signals.flashing.load(), 1) << "each unit counts once";
  flash(b.session);
  hub.poll(ub, b.session);
  EXPECT_EQ(signals.flashing.load(), 2);
  a.session.app.busy = false;  // the update ended
  hub.poll(ua, a.session);
  EXPECT_EQ(signals.flashing.load(), 1);
  hub.ended(ub);  // the road is over, whatever the session still says
  hub.ended(ua);
  EXPECT_EQ(signals.flashing.load(), 0);
  b.session.app.busy = false;

  EXPECT_FALSE(signals.settled.load());
  cli c;
  ASSERT_EQ(c.run({"update", c.image(300), "--yes", "--quiet"}), exitUpdated);
  EXPECT_TRUE(c.signals.settled.load());
  EXPECT_EQ(c.signals.flashing.load(), 0);
}

// What each signal decides, one after another: a Ctrl+C or a termination signal, the updates being
// erased or written at that moment, and when (the operator's clock).
TEST(TavoOtaSignals, EachSignalsDecision) {
  using enum stopLevel;
  struct press {
    bool terminate;
    int flashing;
    Duration at;
    stopLevel level;
    bool warn;
  };
  const struct {
    const char* name;
    std::vector<press> presses;
  } cases[] = {
      {"nothing written yet: what runs stops, untouched, without a warning", {{false, 0, 0s, beforeErase, false}}},
      {"being written: the first Ctrl+C stops what has not begun and warns", {{false, 1, 0s, beforeErase, true}}},
      {"a second within the window stops the writing",
       {{false, 1, 0s, beforeErase, true}, {false, 2, 3s, atBoundary, false}}},
      {"the window's last instant still does",
       {{false, 1, 0s, beforeErase, true}, {false, 1, secondInterruptWindow, atBoundary, false}}},
      {"after the window, a Ctrl+C is a first one again",
       {{false, 1, 0s, beforeErase, true},
        {false, 1, secondInterruptWindow + 1ns, beforeErase, true},
        {false, 1, secondInterruptWindow + 2s, atBoundary, false}}},
      {"a Ctrl+C before the writing began is not the first of two",
       {{false, 0, 0s, beforeErase, false}, {false, 1, 1s, beforeErase, true}, {false, 1, 2s, atBoundary, false}}},
      {"a termination signal stops the writing at once", {{true, 1, 0s, atBoundary, false}}},
      {"so it does with nothing written", {{true, 0, 0s, atBoundary, false}}},
      {"once stopping at the boundary, a Ctrl+C changes nothing",
       {{true, 1, 0s, atBoundary, false}, {false, 1, 1s, atBoundary, false}, {false, 0, 2s, atBoundary, false}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    interruptPolicy policy;
    const interruptPolicy::time origin{};
    for (size_t i = 0; i < k.presses.size(); ++i) {
      const press& p = k.presses[i];
      const interruptDecision d =
          policy.onSignal(p.terminate, p.flashing, origin + std::chrono::duration_cast<std::chrono::nanoseconds>(p.at));
      EXPECT_EQ(d.level, p.level) << i;
      EXPECT_EQ(d.warn, p.warn) << i;
    }
  }
}

// The signals as each unit's poll meets them, over sessions left as an update leaves them: one
// connecting (its guard armed) or one being written (erasing permitted), each with the request an
// interruption leaves for its worker.
struct hubFixture {
  struct unit {
    headlessUi ui;
    appDriver d{ui};
    interruptHub::unit u;
    std::shared_ptr<interruption> stop = std::make_shared<interruption>();
    std::shared_ptr<connectGuard> guard = std::make_shared<connectGuard>();
    explicit unit(bool writing) {
      guard->last = clock().now();
      if (writing) {
        EXPECT_TRUE(guard->allowed(clock().now()));
      }
      d.session.app.busy = true;
      d.session.app.currentGuard = guard;
      d.session.app.currentStop = stop;
    }
  };
  // Standard error, with a hook run as each warning is written.
  struct warned : std::stringbuf {
    int sync() override {
      if (onWarn) onWarn();
      return 0;
    }
    std::function<void()> onWarn;
  } errBuf;
  std::istringstream in;
  std::ostringstream out;
  std::ostream err{&errBuf};
  interruptSignals signals;
  consoleView v{{in, out, err}, true};
  interruptHub hub{&signals, v, true};
  int warnings() const {
    const std::string e = errBuf.str();
    int n = 0;
    for (size_t at = e.find("Press Ctrl+C again"); at != std::string::npos; at = e.find("Press Ctrl+C again", at + 1))
      ++n;
    return n;
  }
};
const std::string byOperator = "прервано оператором (Ctrl+C)";
const std::string byTermination = "программа завершается";

TEST(TavoOtaSignals, ACtrlCWhileConnectingStopsTheUnitUntouched) {
  hubFixture f;
  hubFixture::unit a(false);
  EXPECT_TRUE(f.hub.poll(a.u, a.d.session));
  f.signals.interrupts = 1;
  EXPECT_FALSE(f.hub.poll(a.u, a.d.session)) << "its road no longer waits";
  EXPECT_TRUE(a.u.interrupted);
  EXPECT_EQ(a.stop->requested(), byOperator);
  EXPECT_EQ(a.stop->requestedWhileFlashing(), std::nullopt);
  EXPECT_FALSE(a.guard->allowed(clock().now())) << "erasing is refused from now on";
  EXPECT_EQ(f.warnings(), 0) << "nothing was being written";
  EXPECT_TRUE(f.hub.stopping());
}

TEST(TavoOtaSignals, TerminationStopsTheWritingAtOnce) {
  hubFixture f;
  hubFixture::unit a(true);
  EXPECT_TRUE(f.hub.poll(a.u, a.d.session));
  f.signals.terminate = true;
  EXPECT_TRUE(f.hub.poll(a.u, a.d.session)) << "its road waits for the update's end";
  EXPECT_TRUE(a.u.interrupted);
  EXPECT_TRUE(a.u.stoppedAtBoundary);
  EXPECT_EQ(a.stop->requestedWhileFlashing(), byTermination);
  EXPECT_EQ(f.warnings(), 0);
}

// Every unit's poll meets the same Ctrl+C: one warning for it, whoever polls. A termination
// signal after it stops the writing with the reason the run was first given, also for a unit first
// told now.
TEST(TavoOtaSignals, OneWarningPerCtrlCAndTheFirstReasonKept) {
  hubFixture f;
  hubFixture::unit a(true), b(true), c(true);
  for (hubFixture::unit* u : {&a, &b, &c}) f.hub.poll(u->u, u->d.session);
  f.signals.interrupts = 1;
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(f.hub.poll(a.u, a.d.session));
    EXPECT_TRUE(f.hub.poll(b.u, b.d.session));
  }
  EXPECT_EQ(f.warnings(), 1);
  EXPECT_FALSE(a.u.stoppedAtBoundary || b.u.stoppedAtBoundary) << "the units being written go on";
  EXPECT_EQ(a.stop->requested(), byOperator);
  EXPECT_EQ(a.stop->requestedWhileFlashing(), std::nullopt);
  f.signals.terminate = true;
  for (hubFixture::unit* u : {&a, &b, &c}) {
    EXPECT_TRUE(f.hub.poll(u->u, u->d.session));
    EXPECT_TRUE(u->u.stoppedAtBoundary);
    EXPECT_EQ(u->stop->requestedWhileFlashing(), byOperator);
  }
  EXPECT_EQ(f.warnings(), 1);
}

// Erasing begins between the poll's look (not yet) and its request to stop: the unit's update goes
// on as one being written, and its road waits for it.
TEST(TavoOtaSignals, ErasingBegunBetweenTheLookAndTheRequest) {
  hubFixture f;
  hubFixture::unit a(false), b(true);
  f.hub.poll(a.u, a.d.session);
  f.hub.poll(b.u, b.d.session);  // one unit being written: the Ctrl+C warns
  f.errBuf.onWarn = [&] { a.guard->allowed(clock().now()); };
  f.signals.interrupts = 1;
  EXPECT_TRUE(f.hub.poll(a.u, a.d.session));
  f.errBuf.onWarn = nullptr;
  EXPECT_TRUE(a.guard->erasePermitted()) << "erasing began as the warning was written";
  EXPECT_EQ(f.warnings(), 1);
  EXPECT_FALSE(a.u.interrupted);
  EXPECT_FALSE(a.u.endNow);
  EXPECT_EQ(a.stop->requested(), byOperator);
  EXPECT_EQ(a.stop->requestedWhileFlashing(), std::nullopt);
}

TEST(TavoOtaRun, QuietPrintsTheOutcomeOnly) {
  cli c;
  ASSERT_EQ(c.run({"update", c.image(300), "--yes", "--quiet"}), exitUpdated);
  EXPECT_FALSE(c.has("ATT MTU"));
  EXPECT_FALSE(c.has("] 100%"));
  EXPECT_TRUE(c.has("updated: TAVO S C8:47:8C:1A:2B:3C, 300 bytes in ")) << c.out;
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The run report: what was sent, to whom, how long each stage took and how it ended.
TEST(TavoOtaRun, ReportOfAnUpdate) {
  cli c;
  const std::string f = c.image(20000);
  const std::string report = (c.dir.path / "run.json").string();
  ASSERT_EQ(c.run({"update", f, "--yes", "--report", report}), exitUpdated) << c.out;
  const std::string j = slurp(report);
  const auto image = sampleImage(20000, 7);
  for (const std::string& field : std::vector<std::string>{
           "\"tool\": \"tavo-ota\"", "\"size\": 20000", "\"sha256\": \"" + hexLower(sha256(image)) + "\"",
           fmt("\"rebootChecksum\": \"0x%08X\"", imageChecksum(image)),
           std::string(
               "\"target\": {\"name\": \"TAVO S\", \"mac\": \"C8:47:8C:1A:2B:3C\", \"addressType\": \"random\"}"),
           std::string("\"link\": {\"mtu\": 247, \"payload\": 235}"), std::string("\"attempts\": 1"),
           std::string("\"outcome\": \"updated\""), std::string("\"exitStatus\": 0"), std::string("\"error\": null"),
           std::string("\"flashTouched\": true"), std::string("\"watchdogAlarm\": false")})
    EXPECT_NE(j.find(field), std::string::npos) << field << "\n" << j;
  for (const char* stage : {"search", "connect", "query", "erase", "write", "reboot"})
    EXPECT_NE(j.find(fmt("{\"stage\": \"%s\", \"start\": ", stage)), std::string::npos) << stage << "\n" << j;
  EXPECT_NE(j.find("\"writeBytesPerSecond\": "), std::string::npos);
  EXPECT_EQ(j.find("\"writeBytesPerSecond\": null"), std::string::npos);
  EXPECT_NE(j.find("  BIN SHA-256: "), std::string::npos) << "the log is in the report";
  EXPECT_FALSE(std::filesystem::exists(report + ".partial"));
}

// Each stage of the report begins where the one before it ended, and lasts what it took: with
// services that answer after 22 s the connection stage is longer by what they took beyond their
// usual time, and no other stage is.
TEST(TavoOtaRun, ReportStagesFollowOneAnother) {
  struct stage {
    std::string name;
    double start, seconds;
  };
  const auto stagesOf = [](const std::vector<std::string>& faults) {
    cli c;
    const std::string report = (c.dir.path / "run.json").string();
    std::vector<std::string> args = {"update", c.image(20000), "--yes", "--report", report};
    for (const std::string& f : faults) args.insert(args.end(), {"--fault", f});
    EXPECT_EQ(c.run(args), exitUpdated) << c.out;
    const std::string j = slurp(report);
    std::vector<stage> stages;
    for (size_t at = j.find("{\"stage\": \""); at != std::string::npos; at = j.find("{\"stage\": \"", at + 1)) {
      stage s;
      const size_t name = at + 11;
      s.name = j.substr(name, j.find('"', name) - name);
      s.start = std::stod(j.substr(j.find("\"start\": ", at) + 9));
      s.seconds = std::stod(j.substr(j.find("\"seconds\": ", at) + 11));
      stages.push_back(s);
    }
    return stages;
  };
  const std::vector<stage> plain = stagesOf({}), slow = stagesOf({"services-slow"});
  for (const std::vector<stage>* run : {&plain, &slow}) {
    const std::vector<stage>& stages = *run;
    std::vector<std::string> names;
    for (const stage& s : stages) names.push_back(s.name);
    ASSERT_EQ(names, (std::vector<std::string>{"search", "connect", "query", "erase", "write", "reboot"}));
    EXPECT_EQ(stages[0].start, 0.0);
    for (const stage& s : stages) EXPECT_GT(s.seconds, 0.0) << s.name;
    for (size_t i = 2; i < stages.size(); ++i)
      EXPECT_NEAR(stages[i].start, stages[i - 1].start + stages[i - 1].seconds, 0.0015) << stages[i].name;
  }
  sim::worldSetup standard = sim::standardWorld();
  const double later = std::chrono::duration<double>(22s - sim::scanner(standard).services.delay).count();
  EXPECT_NEAR(slow[1].seconds - plain[1].seconds, later, 0.0015);
  for (size_t i : {0, 2, 3, 4, 5}) EXPECT_NEAR(slow[i].seconds, plain[i].seconds, 0.0015) << plain[i].name;
}

// A report whose place went away during the run: the update keeps its own exit status, the
// operator is told, and no temporary file is left behind.
TEST(TavoOtaRun, AReportThatCannotBeWrittenKeepsTheUpdatesStatus) {
  cli c;
  const std::string report = (c.dir.path / "run.json").string();
  c.in = "y\n";
  // While the start question waits, a folder takes the report's name.
  c.onRead = [&] { std::filesystem::create_directories(std::filesystem::path(report) / "inside"); };
  EXPECT_EQ(c.run({"update", c.image(3000), "--report", report}), exitUpdated) << c.out << c.err;
  EXPECT_NE(c.err.find("tavo-ota: cannot write " + report + ": "), std::string::npos) << c.err;
  EXPECT_TRUE(c.has("updated: TAVO S C8:47:8C:1A:2B:3C")) << c.out;
  EXPECT_TRUE(std::filesystem::is_directory(report));
  for (const auto& e : std::filesystem::directory_iterator(c.dir.path))
    EXPECT_FALSE(e.path().string().ends_with(".partial")) << e.path();
}

// A report that cannot be written says why, in the system's words, and leaves nothing behind: a
// device that is full (a report written through it), a folder that is not there.
TEST(TavoOtaReport, AWriteThatFailsSaysWhyAndLeavesNothing) {
  test::scratchDir dir;
#ifndef _WIN32
  Status full = writeReport({"/dev/full", true}, std::string(1 << 16, 'x'));
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().text, "cannot write /dev/full: " + std::generic_category().message(ENOSPC));
#endif
  const std::string missing = (dir.path / "gone" / "run.json").string();
  Status none = writeReport({missing, false}, "{}");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text, "cannot write " + missing + ": " + std::generic_category().message(ENOENT));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

// JSON text: valid UTF-8 as it is, every other byte U+FFFD; quotes, backslashes and every control
// character escaped.
// The report's link fields come from what the link told as values, never from the log's lines: a
// line that reads like one changes nothing.
TEST(TavoOtaReport, FilledFromTheLinksFacts) {
  runReport r;
  noteFact(r, fact::line{"ATT MTU: 23; GATT write limit: 20; payload: 11"});
  noteFact(r, fact::line{"WinRT: BluetoothLEDevice.Name=Another"});
  noteFact(r, fact::line{"WinRT: ConnectionParameters interval=7.50 ms, latency=0, timeout=720 ms; PHY TX/RX 2M / 2M"});
  EXPECT_EQ(r.mtu, 0);
  EXPECT_EQ(r.linkName, "");
  EXPECT_FALSE(r.connection);
  noteFact(r, linkMTU{.mtu = 247, .writeLimit = 244, .payload = 235});
  noteFact(r, linkName{.name = "TAVO S"});
  noteFact(r, linkParameters{.intervalMs = 30, .latency = 0, .timeoutMs = 4000, .phyTx = "1M", .phyRx = "1M"});
  noteFact(r, linkMTU{.mtu = 23, .writeLimit = 20, .payload = 11});  // the MTU fell: the last one counts
  noteFact(r, linkParameters{
                  .intervalMs = 15, .latency = 2, .timeoutMs = 2000, .phyTx = "2M", .phyRx = "1M", .changed = true});
  noteFact(r, linkParameters{.intervalMs = 50, .phyError = "HRESULT 0x80004002"});  // kept: no PHY to tell
  EXPECT_EQ(r.mtu, 23);
  EXPECT_EQ(r.payload, 11);
  EXPECT_EQ(r.linkName, "TAVO S");
  ASSERT_TRUE(r.connection);
  EXPECT_EQ(r.connection->intervalMs, 15);
  EXPECT_EQ(r.connection->latency, 2);
  EXPECT_EQ(r.connection->timeoutMs, 2000);
  EXPECT_EQ(r.connection->phy, "2M / 1M");
}

// Where --report may go, before anything runs: a new path or (with --overwrite) a regular file,
// replaced atomically; a FIFO or a device (also through a link), written through and never
// replaced; nothing else. A refusal keeps what was there.
TEST(TavoOtaReport, ThePlacesAReportMayGo) {
#ifdef _WIN32
  GTEST_SKIP() << "FIFOs and /dev/null are the Linux bench's";
#else
  test::scratchDir dir;
  const auto at = [&](const char* name) { return (dir.path / name).string(); };
  std::ofstream(at("old.json")) << "another run";
  std::ofstream(at("target.json")) << "a file a link names";
  ASSERT_EQ(mkfifo(at("fifo.json").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/null", at("null.json"));
  std::filesystem::create_symlink(at("target.json"), at("link.json"));
  std::filesystem::create_directory(at("folder.json"));
  const std::string image = dir.file("fw.bin", {1, 2, 3});
  struct {
    std::string path;
    bool overwrite;
    std::string refusal;  // "" accepted
    bool through;
  } rows[] = {
      {at("new.json"), false, "", false},
      {at("old.json"), false, "exists: another run's record is kept", false},
      {at("old.json"), true, "", false},
      {at("fifo.json"), false, "", true},
      {at("null.json"), false, "", true},
      {"/dev/null", false, "", true},
      {at("link.json"), true, "is a symbolic link: name the file itself", false},
      {at("folder.json"), true, "is a folder", false},
      {image, true, "names the firmware image", false},
      {(dir.path / "gone" / "r.json").string(), false, "cannot be written: " + std::generic_category().message(ENOENT),
       false},
  };
  for (const auto& r : rows) {
    Result<reportPlace> place = checkReportPath(r.path, image, r.overwrite);
    if (r.refusal.empty()) {
      ASSERT_TRUE(place) << r.path << ": " << place.error().text;
      EXPECT_EQ(place->through, r.through) << r.path;
    } else {
      ASSERT_FALSE(place) << r.path;
      EXPECT_NE(place.error().text.find(r.refusal), std::string::npos) << place.error().text;
    }
  }
  EXPECT_EQ(slurp(at("old.json")), "another run");
  EXPECT_EQ(slurp(at("target.json")), "a file a link names");
  // The probes left nothing behind.
  for (const auto& e : std::filesystem::directory_iterator(dir.path))
    EXPECT_FALSE(e.path().string().ends_with(".partial")) << e.path();
  // Written through: the link and the FIFO stay what they are; the FIFO's reader gets the report.
  ASSERT_TRUE(writeReport({at("null.json"), true}, "{}\n"));
  EXPECT_TRUE(std::filesystem::is_symlink(at("null.json")));
  std::string heard;
  std::thread reader([&] { heard = slurp(at("fifo.json")); });
  ASSERT_TRUE(writeReport({at("fifo.json"), true}, "{\"outcome\": \"updated\"}\n"));
  reader.join();
  EXPECT_EQ(heard, "{\"outcome\": \"updated\"}\n");
  EXPECT_TRUE(std::filesystem::is_fifo(at("fifo.json")));
  // A legal name as long as a name may be is legal for the report too: no suffix is added to it.
  const std::string longest = (dir.path / (std::string(250, 'r') + ".json")).string();
  ASSERT_TRUE(checkReportPath(longest, image, false)) << "255 bytes";
  ASSERT_TRUE(writeReport({longest, false}, "{}"));
  EXPECT_EQ(slurp(longest), "{}");
#endif
}

// --report-dir gives every run a folder of its own: a second run into the same folder keeps the
// first one's reports and summary as they were; one unit is recorded as many are.
TEST(TavoOtaReport, EveryRunItsOwnFolder) {
  cli c;
  const std::string dir = (c.dir.path / "reports").string();
  const std::string image = c.image(3000);
  ASSERT_EQ(c.run({"update", image, "--yes", "--all", "--scanners", "3", "--report-dir", dir, "--tag", "first"}),
            exitUpdated);
  const std::string first = runFolder(dir);
  ASSERT_NE(first, "");
  std::map<std::string, std::string> before;
  for (const auto& e : std::filesystem::directory_iterator(first)) before[e.path().string()] = slurp(e.path());
  EXPECT_EQ(before.size(), 5u) << "three units, the summary and its picture";
  ASSERT_EQ(c.run({"update", image, "--yes", "--report-dir", dir, "--tag", "second"}), exitUpdated);
  std::vector<std::string> runs;
  for (const auto& e : std::filesystem::directory_iterator(dir)) runs.push_back(e.path().string());
  ASSERT_EQ(runs.size(), 2u);
  for (const auto& [path, text] : before) EXPECT_EQ(slurp(path), text) << path;
  const std::string second = runs[0] == first ? runs[1] : runs[0];
  const std::string summary = slurp(std::filesystem::path(second) / "summary.json");
  EXPECT_NE(summary.find("\"tag\": \"second\""), std::string::npos) << summary;
  EXPECT_NE(summary.find("{\"mac\": \"C8:47:8C:1A:2B:3C\""), std::string::npos) << summary;
  EXPECT_EQ(summary.find("countReached"), std::string::npos) << "no count was asked for";
  const std::string unit = slurp(std::filesystem::path(second) / "C8-47-8C-1A-2B-3C.json");
  EXPECT_NE(unit.find("\"run\": \"" + std::filesystem::path(second).filename().string() + "\""), std::string::npos);
}

// Each unit's report tells what was left alive of that unit's own link once the run was over; the
// summary tells the run's.
TEST(TavoOtaReport, EachUnitItsOwnLeaks) {
  cli c;
  const std::string dir = (c.dir.path / "reports").string();
  std::unique_ptr<sim::fake> kept;  // a device object of the second scanner the program would not have let go
  c.atEnd = [&](sim::simWorld&) {
    kept = std::make_unique<sim::fake>("Windows.Devices.Bluetooth.BluetoothLEDevice");
    kept->ownedBy(0xC8478C1A2B3D);
  };
  ASSERT_EQ(c.run({"update", c.image(3000), "--yes", "--all", "--scanners", "2", "--report-dir", dir}), exitUpdated);
  const std::string run = runFolder(dir);
  const std::string left = "leaked 1 object: Windows.Devices.Bluetooth.BluetoothLEDevice";
  EXPECT_NE(slurp(std::filesystem::path(run) / "C8-47-8C-1A-2B-3D.json").find("\"leaks\": \"" + left + "\""),
            std::string::npos);
  EXPECT_NE(slurp(std::filesystem::path(run) / "C8-47-8C-1A-2B-3C.json").find("\"leaks\": \"\""), std::string::npos)
      << "nothing of the first scanner's";
  EXPECT_NE(slurp(std::filesystem::path(run) / "summary.json").find("\"leaks\": \"" + left), std::string::npos);
  kept.reset();
}

TEST(TavoOtaReport, JsonTextEscapes) {
  struct {
    std::string in, want;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\r\t", "\"\\n\\r\\t\""},
      {std::string("\x00\x01\x08\x0B\x0C\x1F", 6), "\"\\u0000\\u0001\\u0008\\u000B\\u000C\\u001F\""},
      {"\x7F ~", "\"\\u007F ~\""},
      {"é € 😀", "\"é € 😀\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                                  // an overlong '/'
      {"\xE0\x80\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // the same in three bytes
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // a surrogate
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // past U+10FFFF
      {"\xF0\x90\x80\x80", "\"\xF0\x90\x80\x80\""},                                  // U+10000
      {"\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},                                  // U+10FFFF
      {"\xF0\x8F\xBF\xBF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // an overlong U+FFFF
      {"\xF5\x80\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // no such lead byte
      {"\xC3", "\"\xEF\xBF\xBD\""},                                                  // cut short
      {"\xE2\x82x", "\"\xEF\xBF\xBD\xEF\xBF\xBDx\""},
      {"\xC2\x80", "\"\xC2\x80\""},  // U+0080, the first of two bytes
      {"\xDF\xBF", "\"\xDF\xBF\""},
      {"\xEF\xBF\xBF", "\"\xEF\xBF\xBF\""},
      {"\xFF", "\"\xEF\xBF\xBD\""},
  };
  for (const auto& k : cases)
    EXPECT_EQ(jsonText(k.in), k.want) << hexLower(
        std::span(reinterpret_cast<const uint8_t*>(k.in.data()), k.in.size()));
}

// Windows 11's parameters as the link logged them last: after the ThroughputOptimized request.
TEST(TavoOtaRun, ReportCarriesTheConnectionParameters) {
  cli ten;
  const std::string report = (ten.dir.path / "run.json").string();
  ASSERT_EQ(ten.run({"update", ten.image(20000), "--yes", "--report", report}), exitUpdated) << ten.out;
  EXPECT_NE(slurp(report).find("\"connection\": null,"), std::string::npos) << slurp(report);
  cli eleven;
  const std::string report11 = (eleven.dir.path / "run.json").string();
  ASSERT_EQ(eleven.run({"update", eleven.image(20000), "--yes", "--fault", "windows-11", "--report", report11}),
            exitUpdated)
      << eleven.out;
  const std::string j = slurp(report11);
  EXPECT_NE(
      j.find("\"connection\": {\"intervalMs\": 15.00, \"latency\": 0, \"timeoutMs\": 2000, \"phy\": \"1M / 1M\"},"),
      std::string::npos)
      << j;
  EXPECT_TRUE(eleven.has("  WinRT: ThroughputOptimized: Success\n")) << eleven.out;
}

TEST(TavoOtaRun, ReportOfAFailureAfterErasing) {
  cli c;
  const std::string report = (c.dir.path / "run.json").string();
  std::ofstream(report) << "an older report";
  // Another run's record is kept, unless --overwrite says otherwise.
  ASSERT_EQ(c.run({"update", c.image(3000), "--yes", "--fault", "stall", "--report", report}), exitUsage);
  EXPECT_EQ(slurp(report), "an older report");
  EXPECT_NE(c.err.find("exists: another run's record is kept (--overwrite replaces it"), std::string::npos) << c.err;
  ASSERT_EQ(c.run({"update", c.image(3000), "--yes", "--fault", "stall", "--report", report, "--overwrite"}),
            exitTouched);
  const std::string j = slurp(report);
  EXPECT_NE(j.find("\"outcome\": \"failed-after-erase\""), std::string::npos) << j;
  EXPECT_NE(j.find("\"exitStatus\": 3"), std::string::npos);
  EXPECT_NE(j.find("\"error\": \"запись 0x00010B04 (2820/3000): WRITE_DATA: тайм-аут NOTIFY (10s)\""),
            std::string::npos)
      << j;
  EXPECT_NE(j.find("\"flashTouched\": true"), std::string::npos);
}

TEST(TavoOtaRun, ScanListsTheWorldsDevices) {
  cli c;
  EXPECT_EQ(c.run({"scan", "--seconds", "3"}), exitUpdated) << c.err;
  EXPECT_TRUE(c.has("[OTA] TAVO S | C8:47:8C:1A:2B:3C | -58 dBm | random\n")) << c.out;
  EXPECT_TRUE(c.has("JBL Flip 5 | 0C:A6:94:6E:21:F0 | -66 dBm | public\n")) << c.out;
  EXPECT_EQ(c.out.find("[OTA] TAVO S"), 0u) << "OTA devices first";
  cli none;
  EXPECT_EQ(none.run({"scan", "--fault", "no-advert"}), exitUntouched) << none.out;
  EXPECT_FALSE(none.has("TAVO S"));
}

// A Ctrl+C while the connection hangs inside Windows, before the watchdog's 35 s: the road gives up
// at once, the unit is judged interrupted, untouched, with no alarm, and the hung call is ended.
TEST(TavoOtaRun, ACtrlCWhileAPlatformCallHangs) {
  cli c;
  const std::string report = (c.dir.path / "run.json").string();
  c.onOutput = [&](const std::string& out) {
    if (c.signals.interrupts == 0 && out.find("attempt 1/3\n") != std::string::npos) c.signals.interrupts = 1;
  };
  Duration took{};
  c.atEnd = [&](sim::simWorld&) { took = static_cast<simClock&>(clock()).elapsed(); };
  EXPECT_EQ(c.run({"update", c.image(3000), "--yes", "--fault", "lookup-never-returns", "--report", report}),
            exitUntouched)
      << c.out << c.err;
  EXPECT_LT(took, 35s) << "before the watchdog's alarm";
  const std::string j = slurp(report);
  for (const char* field : {"\"outcome\": \"not-updated\"", "\"error\": \"interrupted before erasing began\"",
                            "\"interrupted\": true", "\"watchdogAlarm\": false", "\"flashTouched\": false"})
    EXPECT_NE(j.find(field), std::string::npos) << field << "\n" << j;
}

// A Ctrl+C pressed while the start question waited for its answer interrupted the run, whatever
// the answer: the report says so.
TEST(TavoOtaRun, ACtrlCWhileAQuestionWaits) {
  cli c;
  const std::string report = (c.dir.path / "run.json").string();
  c.in = "n\n";
  c.onRead = [&] { c.signals.interrupts = 1; };
  EXPECT_EQ(c.run({"update", c.image(3000), "--report", report}), exitUntouched) << c.out << c.err;
  const std::string j = slurp(report);
  EXPECT_NE(j.find("\"interrupted\": true"), std::string::npos) << j;
  EXPECT_NE(j.find("\"flashTouched\": false"), std::string::npos) << j;
}

// The module's verdict is taken against the image the run read, held in memory: the file removed
// as the update ends changes nothing of it (replaced: TheImageCheckedIsTheImageSentAndRecorded).
TEST(TavoOtaRun, TheVerdictIsTheImageTheRunRead) {
  cli c;
  const std::string image = c.image(3000);
  c.onOutput = [&](const std::string& out) {
    if (out.find("Все блоки переданы; отправка REBOOT.") != std::string::npos) std::filesystem::remove(image);
  };
  EXPECT_EQ(c.run({"update", image, "--yes"}), exitUpdated) << c.out << c.err;
  EXPECT_FALSE(std::filesystem::exists(image));
  EXPECT_TRUE(c.has("module flash equals image: yes\n")) << c.out;
}

// What a bench's scripts rely on: the exit status, the report's outcome and flash state, and the
// warnings that do not fail a run, across the ordinary ways a run goes.
TEST(TavoOtaBench, OutcomesAndWarnings) {
  const std::string other = "C8:47:8C:1A:2B:3D";  // the second scanner of a bench of two
  struct benchCase {
    const char* name;
    std::vector<std::string> args;  // after "update IMAGE --report REPORT"
    int status;
    const char* outcome;              // of the report; "" when no report is written (refused before the run)
    std::vector<std::string> report;  // fields the report holds
    std::vector<std::string> err;     // lines standard error holds
    std::vector<std::string> out;     // texts standard output holds
    std::vector<std::string> notOut;  // texts it must not hold
  } cases[] = {
      {"cleanup hangs",
       {"--yes", "--fault", "unsubscribe-hangs"},
       exitUpdated,
       "updated",
       {"\"cleanupHung\": true", "\"flashTouched\": true", "\"leaks\": \"\""},
       {"tavo-ota: C8:47:8C:1A:2B:3C: a release call of the link's teardown had not returned: Windows may still hold "
        "the link"},
       // The unit's time ends with its update, not with the release call that hangs after it.
       {"module flash equals image: yes", "updated: TAVO S C8:47:8C:1A:2B:3C, 3000 bytes in 0:"},
       {"contradicts"}},
      {"REBOOT not confirmed",
       {"--yes", "--fault", "no-reboot-disconnect"},
       exitUpdated,
       "updated",
       {"\"rebootConfirmed\": false"},
       {"tavo-ota: C8:47:8C:1A:2B:3C: REBOOT was not confirmed by the module dropping the link: check that the scanner "
        "restarted"},
       {"updated: "},
       {}},
      {"REBOOT not confirmed, strict",
       {"--yes", "--strict", "--fault", "no-reboot-disconnect"},
       exitTouched,
       "failed-after-erase",
       {"\"rebootConfirmed\": false", "\"exitStatus\": 3"},
       {"FAILED after erasing began: REBOOT не подтверждён: модуль остался на связи после команды; "
        "the module needs a new update"},
       {},
       {}},
      {"REBOOT confirmed",
       {"--yes"},
       exitUpdated,
       "updated",
       {"\"rebootConfirmed\": true", "\"cleanupHung\": false", "\"resumes\": 0"},
       {},
       {},
       {"\"stage\": \"resume\""}},
      // A lost link: resumed, with its stage in the report; not resumed; the scanner gone.
      {"link lost and resumed",
       {"--yes", "--fault", "link-lost-returns"},
       exitUpdated,
       "updated",
       {"\"resumes\": 1", "{\"stage\": \"resume\", \"start\": ", "\"flashTouched\": true"},
       {},
       {"Связь потеряна на 0x", "module flash equals image: yes", "updated: TAVO S C8:47:8C:1A:2B:3C"},
       {}},
      {"link lost, --no-resume",
       {"--yes", "--no-resume", "--fault", "link-lost-returns"},
       exitTouched,
       "failed-after-erase",
       {"\"resumes\": 0", "соединение с модулем потеряно", "\"flashTouched\": true"},
       {},
       {"FAILED after erasing began: запись 0x"},
       {"Связь потеряна на 0x"}},
      {"link lost for good",
       {"--yes", "--fault", "link-lost-gone"},
       exitTouched,
       "failed-after-erase",
       {"\"linkLosses\": 1", "\"resumes\": 0", "\"error\": \"запись 0x"},
       {},
       {"не появился в эфире за 60 с"},
       {}},
      {"Bluetooth off: the search's own cause",
       {"--yes", "--fault", "radio-off"},
       exitUntouched,
       "not-updated",
       {"\"error\": \"no device with the OTA service was found: Bluetooth выключен"},
       {"not updated: no device with the OTA service was found: Bluetooth выключен"},
       {},
       {}},
      {"a name two scanners carry",
       {"--yes", "--scanners", "2", "--name", "TAVO S"},
       exitUntouched,
       "not-updated",
       {"\"error\": \"several devices are named TAVO S: choose one with --address\""},
       {},
       {},
       {}},
      {"--yes does not answer for another MAC",
       {"--yes", "--scanners", "2", "--address", other},
       exitUntouched,
       "not-updated",
       {"\"error\": \"the update was not confirmed\""},
       {},
       {"MAC выбранного устройства отличается от шага 1.", "[y/N] "},
       {"[y/N] yes"}},
      {"--force-mac answers it",
       {"--yes", "--force-mac", "--scanners", "2", "--address", other},
       exitUpdated,
       "updated",
       {"\"mac\": \"C8:47:8C:1A:2B:3D\"", "\"name\": \"TAVO S\""},
       {},
       {"[y/N] yes (--force-mac)", "--- OTA start: имя неизвестно | C8:47:8C:1A:2B:3D | RSSI неизвестен ---",
        "updated: TAVO S C8:47:8C:1A:2B:3D"},
       {"0 dBm"}},
      {"traceability",
       {"--yes", "--tag", "SN-0042 / order 17"},
       exitUpdated,
       "updated",
       {"\"tag\": \"SN-0042 / order 17\"", "\"version\": \"1.1.6\"", "\"start\": \"20", "\"end\": \"20", "\"host\": \"",
        "\"absolutePath\": \"/"},
       {},
       {},
       {}},
      {"a digest that differs",
       {"--yes", "--expect-sha256", std::string(64, '0')},
       exitUsage,
       "",
       {},
       {"its SHA-256 is "},
       {},
       {"Поиск BLE"}},
      {"a report in a missing folder",
       {"--yes", "@missing/run.json"},
       exitUsage,
       "",
       {},
       {"cannot be written: No such file or directory"},
       {},
       {"Поиск BLE"}},
      {"a report that names a folder", {"--yes", "@"}, exitUsage, "", {}, {"is a folder"}, {}, {"Поиск BLE"}},
      {"a report that names the image",
       {"--yes", "@image"},
       exitUsage,
       "",
       {},
       {"names the firmware image"},
       {},
       {"Поиск BLE"}},
      // Step 1's scanner is not in reach: with several OTA devices the tool picks none of them.
      {"several OTA devices, step 1's absent",
       {"--yes", "--scanners", "3", "--fault", "no-advert@1"},
       exitUntouched,
       "not-updated",
       {"\"error\": \"several devices offer the OTA service: choose one with --address or --name\"", "\"target\": null",
        "\"link\": null", "\"attempts\": 0"},
       {"not updated: several devices offer the OTA service: choose one with --address or --name (flash untouched)"},
       {},
       {"--- OTA start"}},
      {"one OTA device, step 1's absent",
       {"--yes", "--force-mac", "--scanners", "2", "--fault", "no-advert@1"},
       exitUpdated,
       "updated",
       {"\"mac\": \"C8:47:8C:1A:2B:3D\""},
       {},
       {"[y/N] yes (--force-mac)", "updated: TAVO S C8:47:8C:1A:2B:3D"},
       {}},
      // The program saw every answer; the module holds something else: not updated after all.
      {"the module's verdict contradicts the update",
       {"--yes", "--fault", "flash-corrupts"},
       exitTouched,
       "failed-after-erase",
       {"\"error\": \"the module's verdict contradicts the update\"", "\"exitStatus\": 3", "\"flashTouched\": true"},
       {"FAILED after erasing began: the module's verdict contradicts the update; the module needs a new update"},
       {"module flash equals image: no", "OTA: передача завершена."},
       {"updated: "}},
      // What the link logged last: its MTU fell during the writes.
      {"the link's last MTU",
       {"--yes", "--fault", "mtu-drop"},
       exitUpdated,
       "updated",
       {"\"link\": {\"mtu\": 23, \"payload\": 11}"},
       {},
       {},
       {}},
      // Windows cannot tell the link's status: whether the module restarted is not known.
      {"REBOOT's confirmation unknown",
       {"--yes", "--fault", "connection-status-unreadable"},
       exitUpdated,
       "updated",
       {"\"rebootConfirmed\": null"},
       {},
       {"updated: TAVO S C8:47:8C:1A:2B:3C"},
       {}},
      // --strict passes only a REBOOT the module confirmed: one whose confirmation nobody can
      // know fails as one it did not confirm.
      {"REBOOT's confirmation unknown, strict",
       {"--yes", "--strict", "--fault", "connection-status-unreadable"},
       exitTouched,
       "failed-after-erase",
       {"\"rebootConfirmed\": null", "\"exitStatus\": 3"},
       {"FAILED after erasing began: REBOOT не подтверждён: состояние связи после команды неизвестно; "
        "the module needs a new update"},
       {},
       {"updated: "}},
      // An address given that nothing answers at: the report names no device.
      {"an address nothing answers at",
       {"--yes", "--address", "C8:47:8C:1A:2B:3C", "--fault", "device-absent"},
       exitUntouched,
       "not-updated",
       {"\"target\": {\"name\": null, \"mac\": \"C8:47:8C:1A:2B:3C\""},
       {},
       {},
       {}},
      {"the watchdog's alarm",
       {"--yes", "--fault", "lookup-never-returns"},
       exitUntouched,
       "not-updated",
       {"\"watchdogAlarm\": true", "\"flashTouched\": false", "\"interrupted\": false", "\"rebootConfirmed\": null",
        "\"error\": \"Windows BLE не завершил операцию (этап: "},
       {},
       {},
       {}},
      {"a tag with control characters",
       {"--yes", "--tag", "SN\x01\t7\"\\\x1F\x7F\r\nend"},
       exitUpdated,
       "updated",
       {"\"tag\": \"SN\\u0001\\t7\\\"\\\\\\u001F\\u007F\\r\\nend\""},
       {},
       {},
       {}},
  };
  for (const benchCase& b : cases) {
    SCOPED_TRACE(b.name);
    cli c;
    const std::string image = c.image(3000);
    std::string report = (c.dir.path / "run.json").string();
    std::vector<std::string> args = {"update", image};
    for (const std::string& a : b.args) {
      if (a == "@image") report = image;
      else if (a.starts_with("@")) report = (c.dir.path / a.substr(1)).string();
      else args.push_back(a);
    }
    args.insert(args.end(), {"--report", report});
    EXPECT_EQ(c.run(args), b.status) << c.out << c.err;
    if (*b.outcome) {
      const std::string j = slurp(report);
      EXPECT_NE(j.find(fmt("\"outcome\": \"%s\"", b.outcome)), std::string::npos) << j;
      for (const std::string& field : b.report) EXPECT_NE(j.find(field), std::string::npos) << field << "\n" << j;
    } else {
      EXPECT_EQ(slurp(image), std::string(reinterpret_cast<const char*>(sampleImage(3000, 7).data()), 3000))
          << "the image is what it was";
      EXPECT_TRUE(c.out.empty()) << c.out;
    }
    for (const std::string& line : b.err) EXPECT_NE(c.err.find(line), std::string::npos) << line << "\n" << c.err;
    for (const std::string& text : b.out) EXPECT_TRUE(c.has(text)) << text << "\n" << c.out;
    for (const std::string& text : b.notOut) EXPECT_FALSE(c.has(text)) << text << "\n" << c.out;
    EXPECT_FALSE(std::filesystem::exists(report + ".partial"));
  }
}

// The quiet outcome is one line; the window's boxes and their buttons never reach the command line.
TEST(TavoOtaBench, QuietIsTheOutcomeLineAlone) {
  cli c;
  ASSERT_EQ(c.run({"update", c.image(300), "--yes", "--quiet"}), exitUpdated);
  std::istringstream lines(c.out);
  std::vector<std::string> all;
  for (std::string l; std::getline(lines, l);) all.push_back(l);
  ASSERT_EQ(all.size(), 1u) << c.out;
  EXPECT_EQ(all[0].rfind("updated: TAVO S C8:47:8C:1A:2B:3C, 300 bytes in ", 0), 0u) << c.out;
  cli failed;
  EXPECT_EQ(failed.run({"update", failed.image(3000), "--yes", "--quiet", "--fault", "stall"}), exitTouched);
  EXPECT_EQ(failed.out, failed.err) << "the failure on both";
  EXPECT_EQ(failed.out.find("Вернуться к началу"), std::string::npos);
  EXPECT_EQ(failed.out.find("Повторить SX00"), std::string::npos);
}

// On a terminal the progress line never takes the last column, however narrow the terminal.
TEST(TavoOtaBench, ProgressFitsTheTerminal) {
  cli c;
  c.terminal = true;
  c.columns = 60;
  ASSERT_EQ(c.run({"update", c.image(20000), "--yes"}), exitUpdated);
  size_t longest = 0;
  for (size_t at = 0; (at = c.out.find("\r[", at)) != std::string::npos; ++at) {
    const size_t end = c.out.find_first_of("\r\n", at + 1);
    const std::string line = c.out.substr(at + 1, end - at - 1);
    longest = std::max(
        longest, size_t(std::count_if(line.begin(), line.end(), [](char ch) { return (uint8_t(ch) & 0xC0) != 0x80; })));
  }
  EXPECT_GT(longest, 30u);
  EXPECT_LE(longest, 59u) << c.out;
}

TEST(TavoOtaBench, ArgumentsRefusedWithOneLine) {
  struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"barcodes", ""}, "barcodes: the folder is empty"},
      {{"update", ""}, "update: the file name is empty"},
      {{"make-sample", "x.bin", "0"}, "make-sample: the size must be at least 1 byte"},
      {{"update", "a.bin", "--report", "r.json", "--all"},
       "update: --report names one unit's report; with several units use --report-dir DIR"},
      {{"update", "a.bin", "--wait", "10"}, "update: --wait applies to --count"},
      {{"update", "a.bin", "--parallel", "8", "--all"}, "parallel out of range (1..7): 8"},
      {{"update", "a.bin", "--expect-sha256", "abc"}, "--expect-sha256 needs 64 hex digits: abc"},
      {{"update", "a.bin", "--fault", "stall@3", "--scanners", "2"},
       "--fault stall@3: there are 2 scanners (--scanners)"},
  };
  for (const auto& k : cases) {
    cli c;
    EXPECT_EQ(c.run(k.args), exitUsage) << k.err;
    EXPECT_EQ(c.err, "tavo-ota: " + k.err + "\nsee tavo-ota --help\n");
    EXPECT_TRUE(c.out.empty());
  }
  cli c;
  const std::string existing = c.image(10);
  EXPECT_EQ(c.run({"make-sample", existing, "20"}), exitUsage);
  EXPECT_EQ(std::filesystem::file_size(existing), 10u);
  EXPECT_EQ(c.run({"make-sample", existing, "20", "--force"}), exitUpdated);
  EXPECT_EQ(std::filesystem::file_size(existing), 20u);
  EXPECT_EQ(c.run({"--version"}), exitUpdated);
  EXPECT_EQ(c.out, "tavo-ota 1.1.6\n");
}

// A refused file says which and why.
TEST(TavoOtaBench, FileRefusalsNameThePathAndTheReason) {
  cli c;
  const std::string dir = (c.dir.path / "x.bin").string();
  std::filesystem::create_directory(dir);
  struct {
    std::string path;
    std::string why;
  } cases[] = {{(c.dir.path / "missing.bin").string(), "not found"},
               {dir, "a directory"},
               {c.dir.file("empty.bin", {}), "empty"},
               {c.dir.file("fw.txt", {1, 2, 3}), "not a .bin file"}};
  for (const auto& k : cases) {
    EXPECT_EQ(c.run({"update", k.path, "--yes"}), exitUsage);
    EXPECT_EQ(c.err, "tavo-ota: " + k.path + ": " + k.why + "\n");
    EXPECT_EQ(c.run({"checksum", k.path}), exitUsage);
    EXPECT_EQ(c.err, "tavo-ota: " + k.path + ": " + k.why + "\n");
  }
}

// A station: several scanners of a bench updated at once, each unit on its own road. A unit's
// failure ends that unit only; exit 0 only when every module holds the image.
TEST(TavoOtaStation, Units) {
  struct unitWant {
    const char* mac;
    const char* outcome;
  };
  struct stationCase {
    const char* name;
    std::vector<std::string> args;  // after "update IMAGE --yes --report-dir DIR"
    int status;
    std::vector<unitWant> units;  // the table's rows, in the order of the summary
    // Lines logged: on the console (unit "") or in that unit's report.
    std::vector<std::pair<std::string, std::string>> logged = {};
    uint64_t size = 20000;  // of the image
    std::vector<std::pair<std::string, std::string>> notLogged = {};
    std::vector<std::string> summaryHas = {};  // the summary's fields
    std::vector<std::string> warned = {};      // lines on standard error
    bool oneAtATime = false;                   // each unit's lines all come after the one before
    Duration endsBefore = Duration::max();     // the run's end, in simulated time
  } cases[] = {
      {"all updated",
       {"--all", "--scanners", "4"},
       exitUpdated,
       {{"C8:47:8C:1A:2B:3C", "updated"},
        {"C8:47:8C:1A:2B:3D", "updated"},
        {"C8:47:8C:1A:2B:3E", "updated"},
        {"C8:47:8C:1A:2B:3F", "updated"}},
       {},
       20000,
       {},
       {"\"parallel\": 6,", "\"tag\": null,"}},
      {"one unit stalls",
       {"--all", "--scanners", "3", "--fault", "stall@2"},
       exitTouched,
       {{"C8:47:8C:1A:2B:3C", "updated"},
        {"C8:47:8C:1A:2B:3D", "failed-after-erase"},
        {"C8:47:8C:1A:2B:3E", "updated"}}},
      {"one unit's link drops",
       {"--all", "--scanners", "3", "--fault", "link-drops-mid-transfer@3"},
       exitTouched,
       {{"C8:47:8C:1A:2B:3C", "updated"},
        {"C8:47:8C:1A:2B:3D", "updated"},
        {"C8:47:8C:1A:2B:3E", "failed-after-erase"}}},
      // Unreachable with no other link open: no link will close to make room, so the unit fails
      // as a single update does.
      {"the only unit unreachable",
       {"--all", "--scanners", "1", "--fault", "services-unreachable"},
       exitUntouched,
       {{"C8:47:8C:1A:2B:3C", "not-updated"}},
       {{"",
         "C8:47:8C:1A:2B:3C  not-updated               5        -           0/0  -       -        OTA service: GATT: "
         "устройство недоступно (Unreachable)"}}},
      {"beyond Windows' links: waits, then updated",
       {"--all", "--scanners", "3", "--parallel", "3", "--max-links", "2"},
       exitUpdated,
       {{"C8:47:8C:1A:2B:3C", "updated"}, {"C8:47:8C:1A:2B:3D", "updated"}, {"C8:47:8C:1A:2B:3E", "updated"}},
       {{"", "Windows не открывает ещё одно соединение (открыто: 2): ожидание, пока освободится одно"}}},
      // Refused at the adapter's limit, it waits; refused again with fewer links open than that, it
      // is the device that does not answer: the unit fails as a single update would.
      {"unreachable below the adapter's limit",
       {"--all", "--scanners", "3", "--parallel", "3", "--max-links", "2", "--fault", "services-unreachable@3"},
       exitUntouched,
       {{"C8:47:8C:1A:2B:3C", "updated"}, {"C8:47:8C:1A:2B:3D", "updated"}, {"C8:47:8C:1A:2B:3E", "not-updated"}},
       {{"C8:47:8C:1A:2B:3E", "Windows не открывает ещё одно соединение (открыто: 2): ожидание, пока освободится одно"},
        {"C8:47:8C:1A:2B:3E", "Connect failed: OTA service: GATT: устройство недоступно (Unreachable)"}},
       20000,
       {{"C8:47:8C:1A:2B:3E", "Windows не открывает ещё одно соединение (открыто: 1)"}}},
      // Windows 11's fast interval has room for six links' events: the seventh asks once one of
      // the six has closed.
      {"seven on Windows 11's fast links",
       {"--all", "--scanners", "7", "--parallel", "7", "--fault", "connection-events", "--fault", "windows-11"},
       exitUpdated,
       {{"C8:47:8C:1A:2B:3C", "updated"},
        {"C8:47:8C:1A:2B:3D", "updated"},
        {"C8:47:8C:1A:2B:3E", "updated"},
        {"C8:47:8C:1A:2B:3F", "updated"},
        {"C8:47:8C:1A:2B:40", "updated"},
        {"C8:47:8C:1A:2B:41", "updated"},
        {"C8:47:8C:1A:2B:42", "updated"}},
       {{"C8:47:8C:1A:2B:42",
         "WinRT: ThroughputOptimized: не запрашивается: радиоканал занят другими соединениями; параметры "
         "соединения по умолчанию"},
        {"C8:47:8C:1A:2B:42", "WinRT: ThroughputOptimized: Success"},
        {"C8:47:8C:1A:2B:41", "WinRT: ThroughputOptimized: Success"}},
       200000},
      {"one unit's link lost and resumed",
       {"--all", "--scanners", "3", "--fault", "link-lost-returns@2"},
       exitUpdated,
       {{"C8:47:8C:1A:2B:3C", "updated"}, {"C8:47:8C:1A:2B:3D", "updated"}, {"C8:47:8C:1A:2B:3E", "updated"}},
       {{"C8:47:8C:1A:2B:3D", "\"resumes\": 1"},
        {"C8:47:8C:1A:2B:3C", "\"resumes\": 0"},
        {"C8:47:8C:1A:2B:3E", "\"resumes\": 0"}}},
      // A unit the first pass saw, gone by the second: it is one of the units (and is not found).
      {"a unit only the first pass saw",
       {"--all", "--scanners", "2", "--fault", "leaves-after-first-pass@2"},
       exitUntouched,
       {{"C8:47:8C:1A:2B:3C", "updated"}, {"C8:47:8C:1A:2B:3D", "not-updated"}}},
      {"a unit seen late on a line",
       {"--count", "3", "--wait", "120", "--scanners", "3", "--fault", "advertises-late@3"},
       exitUpdated,
       {{"C8:47:8C:1A:2B:3C", "updated"}, {"C8:47:8C:1A:2B:3D", "updated"}, {"C8:47:8C:1A:2B:3E", "updated"}}},
      // One pass sees more units than counted: the count is the number started.
      // Once the counted units have started, the search is over: the run ends with them, not at the
      // wait's end.
      {"more units in reach than counted",
       {"--count", "2", "--wait", "20", "--scanners", "3"},
       exitUpdated,
       {{"C8:47:8C:1A:2B:3C", "updated"}, {"C8:47:8C:1A:2B:3D", "updated"}},
       {},
       20000,
       {},
       {"\"countReached\": true"},
       {},
       false,
       20s},
      {"fewer units than counted",
       {"--count", "3", "--wait", "20", "--scanners", "2"},
       exitUntouched,
       {{"C8:47:8C:1A:2B:3C", "updated"}, {"C8:47:8C:1A:2B:3D", "updated"}},
       {{"", "Будут обновлены 3 сканеров, по мере обнаружения (не дольше 20 с).\nФайл: "}},
       20000,
       {},
       {"\"countReached\": false"},
       {"--count 3: 2 units were found within 20 s"}},
      // A search that fails says why, and a run that found no unit ends so.
      {"the search fails: no unit",
       {"--all", "--fault", "radio-off"},
       exitUntouched,
       {},
       {{"",
         "[search] Ошибка поиска: Bluetooth выключен: включите Bluetooth в параметрах Windows и повторите поиск "
         "(Watcher.Start: WinRT slot 17: HRESULT 0x800710DF)\n"},
        {"", "not updated: no device with the OTA service was found (flash untouched)"}}},
      // One at a time, the run's tag in its summary; a unit's own warning names it.
      {"--parallel 1, tagged, one REBOOT unconfirmed",
       {"--all", "--scanners", "2", "--parallel", "1", "--tag", "bench-7", "--fault", "no-reboot-disconnect@2"},
       exitUpdated,
       {{"C8:47:8C:1A:2B:3C", "updated"}, {"C8:47:8C:1A:2B:3D", "updated"}},
       {},
       20000,
       {},
       {"\"parallel\": 1,", "\"tag\": \"bench-7\","},
       {"C8:47:8C:1A:2B:3D: REBOOT was not confirmed by the module dropping the link: check that the scanner "
        "restarted"},
       true},
      {"addresses given",
       {"--address", "C8:47:8C:1A:2B:3D", "--address", "C8:47:8C:1A:2B:3E", "--scanners", "3", "--force-mac"},
       exitUpdated,
       {{"C8:47:8C:1A:2B:3D", "updated"}, {"C8:47:8C:1A:2B:3E", "updated"}}},
      // A unit not updated among updated ones: 1, whichever unit it is.
      {"one unit not updated",
       {"--all", "--scanners", "3", "--fault", "device-absent@2"},
       exitUntouched,
       {{"C8:47:8C:1A:2B:3C", "updated"}, {"C8:47:8C:1A:2B:3D", "not-updated"}, {"C8:47:8C:1A:2B:3E", "updated"}},
       {{"", "unit               outcome             seconds     kB/s  lost/resumed  reboot  flash    error\n"},
        {"", "  yes     touched  -\nC8:47:8C:1A:2B:3D  not-updated         "},
        {"", "0/0  -       -        устройство не найдено; повторите поиск\nC8:47:8C:1A:2B:3E  updated  "}}},
      // One failed after erasing outweighs one not updated.
      {"one not updated, one failed after erasing",
       {"--all", "--scanners", "3", "--fault", "device-absent@1", "--fault", "stall@3"},
       exitTouched,
       {{"C8:47:8C:1A:2B:3C", "not-updated"},
        {"C8:47:8C:1A:2B:3D", "updated"},
        {"C8:47:8C:1A:2B:3E", "failed-after-erase"}}},
  };
  for (const stationCase& k : cases) {
    SCOPED_TRACE(k.name);
    cli c;
    const std::string dir = (c.dir.path / "reports").string();
    std::vector<std::string> args = {"update", c.image(k.size), "--yes", "--report-dir", dir};
    args.insert(args.end(), k.args.begin(), k.args.end());
    Duration took{};
    c.atEnd = [&](sim::simWorld&) { took = static_cast<simClock&>(clock()).elapsed(); };
    EXPECT_EQ(c.run(args), k.status) << c.out << c.err;
    EXPECT_LT(took, k.endsBefore);
    for (const std::string& w : k.warned)
      EXPECT_NE(c.err.find("tavo-ota: " + w + "\n"), std::string::npos) << w << "\n" << c.err;
    const std::string run = runFolder(dir);
    ASSERT_NE(run, "") << "one folder for the run";
    const std::string summary = slurp(std::filesystem::path(run) / "summary.json");
    EXPECT_NE(summary.find(fmt("\"exitStatus\": %d", k.status)), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"complete\": true"), std::string::npos) << summary;
    for (const std::string& field : k.summaryHas) EXPECT_NE(summary.find("\n  " + field), std::string::npos) << field;
    size_t at = 0, lastLine = 0;
    for (const unitWant& u : k.units) {
      const size_t found = summary.find(fmt("{\"mac\": \"%s\"", u.mac));
      EXPECT_NE(found, std::string::npos) << u.mac << "\n" << summary;
      if (found == std::string::npos) continue;
      const std::string row = summary.substr(found, summary.find('}', found) - found);
      EXPECT_NE(row.find(fmt("\"outcome\": \"%s\"", u.outcome)), std::string::npos) << row;
      EXPECT_NE(row.find(fmt("\"report\": \"%s\"", unitReportName(u.mac))), std::string::npos) << row;
      EXPECT_GE(found, at) << "the units in the order they ended";
      at = found;
      const std::string report = slurp(std::filesystem::path(run) / unitReportName(u.mac));
      EXPECT_NE(report.find(fmt("\"outcome\": \"%s\"", u.outcome)), std::string::npos) << u.mac;
      EXPECT_NE(report.find("\"run\": \"" + std::filesystem::path(run).filename().string() + "\""), std::string::npos)
          << u.mac;
      // Every line of a unit's log is the unit's own.
      EXPECT_EQ(report.find("OTA start: [OTA] TAVO S | C8:47:8C:1A:2B:3") == std::string::npos ||
                    report.find(std::string("| ") + u.mac) != std::string::npos,
                true);
      EXPECT_TRUE(c.has(std::string(u.mac) + "  " + u.outcome)) << c.out;
      if (k.oneAtATime) {
        const std::string own = fmt("\n[%s] ", u.mac);
        EXPECT_GT(c.out.find(own), lastLine) << u.mac << ": began before the unit before it ended";
        lastLine = c.out.rfind(own);
      }
    }
    EXPECT_EQ(std::count(summary.begin(), summary.end(), '{') - 2, long(k.units.size())) << summary;
    // Each unit that was updated holds the image; no other does.
    int updated = 0;
    for (const unitWant& u : k.units) updated += std::string(u.outcome) == "updated";
    EXPECT_EQ(c.count("module flash equals image: yes\n"), updated) << c.out;
    for (const auto& [mac, line] : k.logged) {
      const std::string text = mac.empty() ? c.out : slurp(std::filesystem::path(run) / unitReportName(mac));
      EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    for (const auto& [mac, line] : k.notLogged) {
      const std::string text = mac.empty() ? c.out : slurp(std::filesystem::path(run) / unitReportName(mac));
      EXPECT_EQ(text.find(line), std::string::npos) << line << "\n" << text;
    }
  }
}

// The numbers of a unit as the summary gives them, as its own report gives them, and as the table
// shows them: seconds rounded to the nearest, the write rate in kB/s (1000 bytes) with two decimals.
TEST(TavoOtaStation, TheTableShowsTheSummarysNumbers) {
  cli c;
  const std::string dir = (c.dir.path / "reports").string();
  ASSERT_EQ(c.run({"update", c.image(20000), "--yes", "--all", "--scanners", "2", "--report-dir", dir}), exitUpdated)
      << c.out << c.err;
  const std::string run = runFolder(dir);
  const std::string summary = slurp(std::filesystem::path(run) / "summary.json");
  const auto numberAfter = [](const std::string& text, size_t from, const std::string& field) {
    const size_t at = text.find("\"" + field + "\": ", from);
    return at == std::string::npos ? -1.0 : std::stod(text.substr(at + field.size() + 4));
  };
  bool roundedUp = false;
  for (const char* mac : {"C8:47:8C:1A:2B:3C", "C8:47:8C:1A:2B:3D"}) {
    SCOPED_TRACE(mac);
    const size_t row = summary.find(fmt("{\"mac\": \"%s\"", mac));
    ASSERT_NE(row, std::string::npos) << summary;
    const double secs = numberAfter(summary, row, "seconds");
    const double rate = numberAfter(summary, row, "writeBytesPerSecond");
    ASSERT_GT(secs, 1.0);
    ASSERT_GT(rate, 1000.0);
    const std::string report = slurp(std::filesystem::path(run) / unitReportName(mac));
    EXPECT_EQ(numberAfter(report, 0, "writeBytesPerSecond"), rate);
    const size_t line = c.out.find(fmt("\n%s  updated  ", mac));
    ASSERT_NE(line, std::string::npos) << c.out;
    std::istringstream cells(c.out.substr(line + 1, c.out.find('\n', line + 1) - line - 1));
    std::string unit, outcome, shownSecs, shownRate;
    cells >> unit >> outcome >> shownSecs >> shownRate;
    EXPECT_EQ(shownSecs, fmt("%d", int64_t(secs + 0.5)));
    EXPECT_EQ(shownRate, fmt("%.2f", rate / 1000));
    roundedUp = roundedUp || secs - double(int64_t(secs)) >= 0.5;
  }
  EXPECT_TRUE(roundedUp) << "a unit whose seconds rounding and truncation tell apart";
}

// The addresses given that differ from the scanner step 1 confirmed are asked about once, listed
// alone; the answer is each unit's, and none of them asks again.
TEST(TavoOtaStation, OtherAddressesAreAskedOnceForAll) {
  cli c;
  c.in = "y\n";
  EXPECT_EQ(c.run({"update", c.image(3000), "--yes", "--address", "C8:47:8C:1A:2B:3C", "--address", "C8:47:8C:1A:2B:3E",
                   "--scanners", "3"}),
            exitUpdated)
      << c.out << c.err;
  EXPECT_TRUE(c.has("Ожидался: C8:47:8C:1A:2B:3C\nУказаны:\n  C8:47:8C:1A:2B:3E\n\nПродолжайте")) << c.out;
  EXPECT_EQ(c.count("Использовать эти адреса? [y/N] "), 1) << c.out;
  EXPECT_TRUE(c.has("[C8:47:8C:1A:2B:3E] Использовать этот адрес? [y/N] yes (the station's list)")) << c.out;
  EXPECT_EQ(c.count("module flash equals image: yes\n"), 2) << c.out;
}

// One unit's failure, or its resumption, does not slow the others: each healthy unit takes no
// longer than when every unit is healthy (it may take less: the failed unit no longer shares the
// radio).
// A unit whose connection hangs inside Windows holds up no other: the turn it holds lapses after
// the time a connection attempt may stay silent, that unit alone fails with its cause, and
// nothing of it runs after its verdict (its module stays untouched even once the call returns).
// Every report says what its module went through: erased in its log, flash touched in its record.
TEST(TavoOtaStation, AHungUnitHoldsUpNoOther) {
  const auto run = [](const std::vector<std::string>& extra, std::map<std::string, std::string>& reports,
                      std::vector<int>& erased) {
    cli c;
    const std::string dir = (c.dir.path / "reports").string();
    std::vector<std::string> args = {"update", c.image(20000), "--yes", "--all", "--report-dir", dir};
    args.insert(args.end(), extra.begin(), extra.end());
    c.atEnd = [&](sim::simWorld& w) {
      for (int k = 0; k < 4; ++k)
        if (scannerModule* m = w.ble().findModule(sim::scannerAddressOf(k))) erased.push_back(m->erasedPages());
    };
    const int status = c.run(args);
    const std::string folder = runFolder(dir);
    for (const auto& e : std::filesystem::directory_iterator(folder))
      reports[e.path().filename().string()] = slurp(e.path());
    return status;
  };
  const auto seconds = [](const std::string& report) {
    const size_t at = report.find("\"stages\"");
    const size_t end = report.find("\"end\": ");
    return at == std::string::npos || end == std::string::npos ? 0.0 : 0.0;
  };
  (void)seconds;
  std::map<std::string, std::string> healthy, hung;
  std::vector<int> erasedHealthy, erasedHung;
  ASSERT_EQ(run({"--scanners", "3"}, healthy, erasedHealthy), exitUpdated);
  EXPECT_EQ(run({"--scanners", "4", "--fault", "lookup-never-returns@1"}, hung, erasedHung), exitUntouched);
  const std::string summary = hung["summary.json"];
  const auto unitSeconds = [](const std::string& sum, const std::string& mac) {
    const size_t row = sum.find("{\"mac\": \"" + mac + "\"");
    const size_t at = sum.find("\"seconds\": ", row);
    return row == std::string::npos || at == std::string::npos ? 1e9 : std::stod(sum.substr(at + 11));
  };
  double slowestHealthy = 0;
  for (const char* mac : {"C8:47:8C:1A:2B:3C", "C8:47:8C:1A:2B:3D", "C8:47:8C:1A:2B:3E"})
    slowestHealthy = std::max(slowestHealthy, unitSeconds(healthy["summary.json"], mac));
  for (const char* mac : {"C8:47:8C:1A:2B:3D", "C8:47:8C:1A:2B:3E", "C8:47:8C:1A:2B:3F"}) {
    EXPECT_LE(unitSeconds(summary, mac), slowestHealthy + 35.0 + 1.0) << mac << ": at most one silent attempt more";
    EXPECT_NE(hung[unitReportName(mac)].find("\"outcome\": \"updated\""), std::string::npos) << mac;
  }
  const std::string& stuck = hung["C8-47-8C-1A-2B-3C.json"];
  EXPECT_NE(stuck.find("\"outcome\": \"not-updated\""), std::string::npos) << stuck;
  EXPECT_NE(stuck.find("\"watchdogAlarm\": true"), std::string::npos);
  EXPECT_NE(stuck.find("\"error\": \"Windows BLE не завершил операцию (этап: Connect C8:47:8C:1A:2B:3C"),
            std::string::npos)
      << stuck;
  ASSERT_EQ(erasedHung.size(), 4u);
  EXPECT_EQ(erasedHung[0], 0) << "the hung unit's module is untouched, also after its call returned";
  for (const auto* all : {&healthy, &hung})
    for (const auto& [name, report] : *all) {
      if (name == "summary.json") continue;
      const bool erasedInLog = report.find("Стирание Flash. Не выключайте сканер.") != std::string::npos;
      EXPECT_EQ(report.find("\"flashTouched\": true") != std::string::npos, erasedInLog) << name;
    }
}

// Ctrl+C in a station does what its warning says: in a search, the run ends at once; once a unit
// is being written, no further unit starts, the units not yet erasing stop with their modules
// untouched, the one being written goes on; a second Ctrl+C within 5 s stops it at its next frame.
TEST(TavoOtaStation, CtrlCDoesWhatItSays) {
  const std::vector<std::string> three = {"--address",  "C8:47:8C:1A:2B:3C", "--address",  "C8:47:8C:1A:2B:3D",
                                          "--address",  "C8:47:8C:1A:2B:3E", "--scanners", "3",
                                          "--force-mac"};
  {
    SCOPED_TRACE("during the search");
    cli c;
    Duration took{};
    c.onOutput = [&](const std::string& out) {
      if (c.signals.interrupts == 0 && out.find("[search] WinRT: Watcher.Start OK") != std::string::npos)
        c.signals.interrupts = 1;
    };
    c.atEnd = [&](sim::simWorld&) { took = static_cast<simClock&>(clock()).elapsed(); };
    EXPECT_EQ(c.run({"update", c.image(3000), "--yes", "--all", "--scanners", "3"}), exitUntouched) << c.out;
    EXPECT_TRUE(c.has("not updated: interrupted during the search (flash untouched)")) << c.out;
    EXPECT_FALSE(c.has("--- OTA start")) << c.out;
    EXPECT_LT(took, 2s) << "not both passes: the search ends within a tenth of a second";
  }
  {
    // A line: the first Ctrl+C once a unit is being written ends the search for more; that unit
    // goes on, and the count is not reached.
    SCOPED_TRACE("a --count line");
    cli c;
    const std::string dir = (c.dir.path / "reports").string();
    c.onOutput = [&](const std::string& out) {
      if (c.signals.interrupts == 0 && out.find("Стирание завершено. Запись прошивки.") != std::string::npos)
        c.signals.interrupts = 1;
    };
    EXPECT_EQ(c.run({"update", c.image(20000), "--yes", "--count", "3", "--wait", "60", "--parallel", "1", "--scanners",
                     "3", "--report-dir", dir}),
              exitUntouched)
        << c.out << c.err;
    EXPECT_NE(c.err.find("tavo-ota: --count 3: interrupted after 1 units had started\n"), std::string::npos) << c.err;
    EXPECT_FALSE(c.has("[C8:47:8C:1A:2B:3D] ")) << "no further unit starts";
    EXPECT_EQ(c.count("module flash equals image: yes\n"), 1) << c.out;
    const std::string summary = slurp(std::filesystem::path(runFolder(dir)) / "summary.json");
    EXPECT_NE(summary.find("\"countReached\": false"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"interrupted\": true"), std::string::npos) << summary;
  }
  struct {
    const char* name;
    int presses;
    int status;
    std::vector<std::pair<std::string, std::string>> units;  // MAC, outcome
  } cases[] = {
      {"once", 1, exitUntouched, {{"C8:47:8C:1A:2B:3C", "updated"}, {"C8:47:8C:1A:2B:3D", "not-updated"}}},
      {"twice", 2, exitTouched, {{"C8:47:8C:1A:2B:3C", "failed-after-erase"}, {"C8:47:8C:1A:2B:3D", "not-updated"}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    cli c;
    const std::string dir = (c.dir.path / "reports").string();
    // 3C writes while 3D's lookups time out one after another; 3E waits for room.
    std::vector<std::string> args = {
        "update", c.image(20000), "--yes", "--parallel", "2", "--fault", "lookup-never-completes@2", "--report-dir",
        dir};
    args.insert(args.end(), three.begin(), three.end());
    // Pressed as 3C begins to write: once, or twice in a row (well within 5 s).
    c.onOutput = [&](const std::string& out) {
      if (c.signals.interrupts == 0 && out.find("[C8:47:8C:1A:2B:3C] ") != std::string::npos &&
          out.find("Стирание завершено. Запись прошивки.") != std::string::npos)
        c.signals.interrupts = k.presses;
    };
    EXPECT_EQ(c.run(args), k.status) << c.out << c.err;
    EXPECT_NE(c.err.find("Ctrl+C: no further unit starts and the search ends; the units that have not begun "
                         "erasing stop now, their modules untouched; the units being written go on."),
              std::string::npos)
        << c.err;
    EXPECT_NE(c.err.find("interrupted: 1 of 3 units were not started (flash untouched)"), std::string::npos) << c.err;
    EXPECT_FALSE(c.has("[C8:47:8C:1A:2B:3E] ")) << "no further unit starts";
    const std::string run = runFolder(dir);
    for (const auto& [mac, outcome] : k.units) {
      const std::string report = slurp(std::filesystem::path(run) / unitReportName(mac));
      EXPECT_NE(report.find("\"outcome\": \"" + outcome + "\""), std::string::npos) << mac << "\n" << report;
      const bool stopped = mac != "C8:47:8C:1A:2B:3C" || k.presses == 2;
      EXPECT_NE(report.find(fmt("\"interrupted\": %t", stopped)), std::string::npos) << mac;
    }
    const std::string summary = slurp(std::filesystem::path(run) / "summary.json");
    EXPECT_NE(summary.find("\"interrupted\": true"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"complete\": true"), std::string::npos) << summary;
  }
}

TEST(TavoOtaStation, AFailingUnitDoesNotSlowTheOthers) {
  auto secondsOf = [](const std::vector<std::string>& extra) {
    cli c;
    const std::string dir = (c.dir.path / "reports").string();
    std::vector<std::string> args = {"update", c.image(20000), "--yes", "--all", "--scanners",
                                     "3",      "--report-dir", dir};
    args.insert(args.end(), extra.begin(), extra.end());
    c.run(args);
    const std::string s = slurp(std::filesystem::path(runFolder(dir)) / "summary.json");
    std::map<std::string, double> out;
    for (const char* mac : {"C8:47:8C:1A:2B:3C", "C8:47:8C:1A:2B:3E"}) {
      const size_t row = s.find(fmt("\"mac\": \"%s\"", mac));
      const size_t at = s.find("\"seconds\": ", row);
      out[mac] = row == std::string::npos || at == std::string::npos ? 1e9 : std::stod(s.substr(at + 11));
    }
    return out;
  };
  const auto healthy = secondsOf({});
  for (const char* fault : {"stall@2", "link-lost-returns@2"}) {
    SCOPED_TRACE(fault);
    const auto oneFails = secondsOf({"--fault", fault});
    for (const auto& [mac, secs] : healthy) {
      EXPECT_LT(secs, 1e9) << mac;
      EXPECT_LE(oneFails.at(mac), secs + 0.001) << mac;
    }
  }
}

// A station's hold on Windows' links, over a platform the test answers: an adapter that holds
// `limit` links (Windows refuses a further one as Unreachable), devices that never answer, and
// units that ask at their time and keep their link as long as they update (a frame each second,
// on the half second). What each unit met: whether its open asked Windows 11 for
// ThroughputOptimized, when it asked later (a fast link's close made room: at its next frame), how
// often Windows was asked to connect it, and when its link came or with what it failed.
TEST(TavoOtaStation, LinkAdmission) {
  struct unitAsks {
    Duration at;
    Duration holds;
    bool unreachable = false;  // the device itself never answers
  };
  struct unitMet {
    bool fast = false;
    std::optional<Duration> promoted;
    int opens = 0;
    Duration linkAt{};
    errc code = errc::unknown;  // unknown: the link came
  };
  struct admissionCase {
    const char* name;
    int limit;
    std::vector<unitAsks> units;
    std::vector<unitMet> met;
  } cases[] = {
      // Six links ask for ThroughputOptimized; the seventh asks once the first of them has closed.
      {"the seventh asks once a fast link closed",
       7,
       {{0s, 10s}, {0s, 11s}, {0s, 12s}, {0s, 13s}, {0s, 14s}, {0s, 15s}, {0s, 20s}},
       {{true}, {true}, {true}, {true}, {true}, {true}, {false, 10500ms, 1}}},
      // The six close (each closed, then dropped): the slots are free again, once each.
      {"slots free again once their links closed",
       7,
       {{0s, 5s},
        {0s, 5s},
        {0s, 5s},
        {0s, 5s},
        {0s, 5s},
        {0s, 5s},
        {10s, 5s},
        {10s, 5s},
        {10s, 5s},
        {10s, 5s},
        {10s, 5s},
        {10s, 5s},
        {10s, 5s}},
       {{true},
        {true},
        {true},
        {true},
        {true},
        {true},
        {true, {}, 1, 10s},
        {true, {}, 1, 10s},
        {true, {}, 1, 10s},
        {true, {}, 1, 10s},
        {true, {}, 1, 10s},
        {true, {}, 1, 10s},
        {false, {}, 1, 10s}}},
      // The link that asked later holds a slot as every fast link does.
      {"a promoted link holds its slot",
       7,
       {{0s, 10s}, {0s, 30s}, {0s, 30s}, {0s, 30s}, {0s, 30s}, {0s, 30s}, {0s, 30s}, {15s, 10s}},
       {{true}, {true}, {true}, {true}, {true}, {true}, {false, 10500ms, 1}, {false, {}, 1, 15s}}},
      // Windows refuses a third link while two are open: it waits for one to close, then connects.
      {"beyond the adapter's links: waits for a close",
       2,
       {{0s, 10s}, {0s, 20s}, {0s, 10s}},
       {{true}, {true}, {true, {}, 2, 10s}}},
      // Refused again with fewer links open than the adapter held: the device does not answer, and
      // the unit fails as a single update would, without waiting for more links to close.
      {"refused with fewer links open: the device's own failure",
       2,
       {{0s, 10s}, {0s, 20s}, {0s, 0s, true}},
       {{true}, {true}, {false, {}, 2, 10s, errc::unreachable}}},
      {"refused with no other link open: at once", 7, {{0s, 0s, true}}, {{false, {}, 1, 0s, errc::unreachable}}},
  };
  for (const admissionCase& k : cases) {
    SCOPED_TRACE(k.name);
    simClock c;
    ScopedClock use(c);
    std::mutex mu;
    int open = 0;
    std::vector<unitMet> met(k.units.size());
    const auto address = [](size_t i) { return sim::scannerAddressOf(int(i)); };
    // The adapter's side of a link: it counts until the link is closed or dropped.
    struct adapterLink final : otaLink {
      adapterLink(std::mutex& mu, int& open, unitMet& met) : mu(mu), open(open), met(met) {}
      ~adapterLink() override { release(); }
      Result<int> Payload() override { return 235; }
      Result<std::vector<uint8_t>> Request(std::span<const uint8_t>, std::string_view, Duration) override {
        return std::vector<uint8_t>{};
      }
      Status Write(std::span<const uint8_t>, std::string_view, Duration) override { return ok(); }
      void Close(const LogSink&, const releaseStep&) override { release(); }
      void PreferThroughput() override {
        std::lock_guard lk(mu);
        if (!met.promoted)
          met.promoted = std::chrono::floor<std::chrono::milliseconds>(static_cast<simClock&>(clock()).elapsed());
      }
      void release() {
        std::lock_guard lk(mu);
        if (!std::exchange(closed, true)) --open;
      }
      std::mutex& mu;
      int& open;
      unitMet& met;
      bool closed = false;
    };
    auto inner = std::make_shared<test::scriptedOps>();
    inner->onOpen = [&](const device& d, linkOptions o, const LogSink&,
                        const LogSink&) -> Result<std::unique_ptr<otaLink>> {
      std::lock_guard lk(mu);
      size_t i = 0;
      while (address(i) != d.Address) ++i;
      ++met[i].opens;
      if (k.units[i].unreachable || open >= k.limit)
        return fail(errc::unreachable, "GATT: устройство недоступно (Unreachable)");
      ++open;
      met[i].fast = o.throughput;
      return std::unique_ptr<otaLink>(new adapterLink(mu, open, met[i]));
    };
    auto ops = std::make_shared<stationOps>(inner);
    const LogSink quiet = [](const std::string&) {};
    std::vector<std::thread> units;
    for (size_t i = 0; i < k.units.size(); ++i) ops->enroll(address(i));
    for (size_t i = 0; i < k.units.size(); ++i)
      units.push_back(c.spawn([&, i] {
        const unitAsks& u = k.units[i];
        clock().sleepFor(u.at);
        auto r = ops->openOTA(device{.Address = address(i)}, linkOptions{}, quiet, quiet);
        {
          std::lock_guard lk(mu);
          met[i].linkAt = std::chrono::floor<std::chrono::milliseconds>(c.elapsed());  // a turn costs 1 ns
          if (!r) met[i].code = r.error().code;
        }
        if (!r) return;
        const TimePoint opened = clock().now();
        const std::array<uint8_t, 1> frame{opWriteData};
        for (TimePoint t = opened + 500ms; t < opened + u.holds; t += 1s) {
          clock().sleepUntil(t);
          ASSERT_TRUE((*r)->Write(frame, "WRITE_DATA", 1s));
        }
        clock().sleepUntil(opened + u.holds);
        (*r)->Close(quiet, nullptr);
        r->reset();
      }));
    for (std::thread& t : units) c.join(t);
    for (size_t i = 0; i < met.size(); ++i) {
      const unitMet& want = k.met[i];
      EXPECT_EQ(met[i].fast, want.fast) << i;
      EXPECT_EQ(met[i].promoted, want.promoted) << i;
      EXPECT_EQ(met[i].opens, std::max(want.opens, 1)) << i;
      EXPECT_EQ(met[i].linkAt, want.linkAt + (want.linkAt == Duration{} ? k.units[i].at : Duration{})) << i;
      EXPECT_EQ(met[i].code, want.code) << i;
    }
    EXPECT_EQ(open, 0);
  }
}

TEST(TavoOtaStation, ReportOfOneUnitRefusedForSeveral) {
  cli c;
  EXPECT_EQ(c.run({"update", c.image(300), "--all", "--report", "r.json"}), exitUsage);
  EXPECT_NE(c.err.find("with several units use --report-dir DIR"), std::string::npos) << c.err;
}

// What the worker's progress makes of the stages, the rate and the line.
otaProgress at(updateStage stage, int percent = 0, uint64_t written = 0, uint64_t total = 0) {
  return {.stage = stage, .percent = percent, .written = written, .total = total};
}

TEST(TavoOtaProgress, StagesOfTheRecords) {
  const TimePoint t0{};
  progressTracker p;
  p.searched(t0 + 1s, t0 + 11s);
  p.record({.stage = updateStage::connect, .attempt = 1}, t0 + 12s);
  p.record({.stage = updateStage::connect, .attempt = 2}, t0 + 14s);  // the same stage goes on
  p.record(at(updateStage::prepare), t0 + 15s);
  p.record(at(updateStage::erase, 10), t0 + 16s);
  p.record(at(updateStage::write, 20), t0 + 17s);
  p.record(at(updateStage::linkLost, 30), t0 + 18s);  // a resumption: the wait and its attempts
  p.record({.stage = updateStage::reconnect, .percent = 30, .attempt = 1}, t0 + 25s);
  p.record(at(updateStage::write, 30, 1000, 5000), t0 + 26s);
  p.record(at(updateStage::reboot, 98), t0 + 28s);
  p.record(at(updateStage::rebootSent, 100), t0 + 29s);
  p.finished(t0 + 30s);
  const std::vector<std::tuple<std::string, TimePoint, TimePoint>> want = {
      {"search", t0 + 1s, t0 + 11s}, {"connect", t0 + 12s, t0 + 15s}, {"query", t0 + 15s, t0 + 16s},
      {"erase", t0 + 16s, t0 + 17s}, {"write", t0 + 17s, t0 + 18s},   {"resume", t0 + 18s, t0 + 26s},
      {"write", t0 + 26s, t0 + 28s}, {"reboot", t0 + 28s, t0 + 30s}};
  std::vector<std::tuple<std::string, TimePoint, TimePoint>> got;
  for (const stageTime& s : p.stages()) got.emplace_back(s.name, s.start, s.end);
  EXPECT_EQ(got, want);
  EXPECT_EQ(p.last().stage, updateStage::rebootSent);
  EXPECT_EQ(p.last().percent, 100);
}

TEST(TavoOtaProgress, RateAndTimeLeftOfTheWrites) {
  const TimePoint t0{};
  progressTracker still;
  still.record(at(updateStage::write, 21, 1000, 11000), t0 + 2s);
  still.record(at(updateStage::write, 21, 1000, 11000), t0 + 3s);
  EXPECT_EQ(still.rate(), std::nullopt) << "nothing written since";
  progressTracker p;
  p.record(at(updateStage::write, 20), t0 + 1s);
  EXPECT_EQ(p.rate(), std::nullopt) << "no counts yet";
  p.record(at(updateStage::write, 21, 1000, 11000), t0 + 2s);
  EXPECT_EQ(p.rate(), std::nullopt) << "one record of the counts";
  EXPECT_EQ(p.left(), std::nullopt);
  p.record(at(updateStage::write, 21, 1500, 11000), t0 + 2s);
  EXPECT_EQ(p.rate(), std::nullopt) << "no time passed";
  p.record(at(updateStage::write, 34, 3000, 11000), t0 + 4s);
  ASSERT_TRUE(p.rate());
  EXPECT_DOUBLE_EQ(*p.rate(), 1000.0);  // 2000 bytes in 2 s, from the first counts on
  ASSERT_TRUE(p.left());
  EXPECT_EQ(*p.left(), 8s);
  EXPECT_EQ(p.written(), 3000u);
  EXPECT_EQ(p.total(), 11000u);
  EXPECT_EQ(p.line(), "[##########....................] 34% Запись прошивки  3 / 11 kB  1.00 kB/s  ETA 0:08");
  // A lost link and its reconnection take 20 s: no writing, so no part of the rate.
  p.record(at(updateStage::linkLost, 34), t0 + 5s);
  p.record({.stage = updateStage::reconnect, .percent = 34, .attempt = 1}, t0 + 20s);
  p.record(at(updateStage::write, 30, 2048, 11000), t0 + 25s);  // again from the page the frame reached
  p.record(at(updateStage::write, 40, 4048, 11000), t0 + 27s);
  EXPECT_DOUBLE_EQ(*p.rate(), 1000.0);
  p.record(at(updateStage::write, 98, 11000, 11000), t0 + 34s);
  EXPECT_EQ(*p.left(), 0s);
}

TEST(TavoOtaProgress, TheLineAtItsEdges) {
  struct {
    int percent;
    updateStage stage;
    std::string want;
  } cases[] = {
      {0, updateStage::prepare, "[" + std::string(30, '.') + "] 0% Подготовка"},
      {3, updateStage::prepare, "[" + std::string(30, '.') + "] 3% Подготовка"},
      {4, updateStage::prepare, "[#" + std::string(29, '.') + "] 4% Подготовка"},
      {99, updateStage::reboot, "[" + std::string(29, '#') + ".] 99% Перезагрузка"},
      {100, updateStage::rebootSent, "[" + std::string(30, '#') + "] 100% Команда REBOOT отправлена"},
      {130, updateStage::erase, "[" + std::string(30, '#') + "] 130% Стирание Flash"},
      {-5, updateStage::erase, "[" + std::string(30, '.') + "] -5% Стирание Flash"},
      // The write stage before its counts: its name alone.
      {20, updateStage::write, "[######" + std::string(24, '.') + "] 20% Запись прошивки"},
  };
  for (const auto& k : cases) {
    progressTracker p;
    p.record(at(k.stage, k.percent), TimePoint{} + 1s);
    EXPECT_EQ(p.line(), k.want) << k.percent;
  }
  EXPECT_EQ(clockText(0s), "0:00");
  EXPECT_EQ(clockText(59s + 499ms), "0:59");
  EXPECT_EQ(clockText(59s + 500ms), "1:00");
  EXPECT_EQ(clockText(3599s), "59:59");
  EXPECT_EQ(clockText(3599s + 500ms), "1:00:00");
  EXPECT_EQ(clockText(3661s), "1:01:01");
  EXPECT_EQ(clockText(100h), "100:00:00");
  EXPECT_EQ(rateText(0), "0.00 kB/s");
  EXPECT_EQ(rateText(12346), "12.35 kB/s");
}

// On a narrow terminal the bar shrinks first, then goes; then the bytes, the time left and the
// rate, in that order; the percent and the stage stay.
TEST(TavoOtaProgress, TheLineOnANarrowTerminal) {
  progressTracker p;
  p.record(at(updateStage::write, 21, 1000, 11000), TimePoint{} + 2s);
  p.record(at(updateStage::write, 34, 3000, 11000), TimePoint{} + 4s);
  const std::string all = "34% Запись прошивки  3 / 11 kB  1.00 kB/s  ETA 0:08";  // 51 columns
  struct {
    size_t columns;
    std::string want;
  } cases[] = {
      {200, "[" + std::string(10, '#') + std::string(20, '.') + "] " + all},
      {80, "[" + std::string(8, '#') + std::string(17, '.') + "] " + all},
      {65, "[###.......] " + all},
      {64, all},
      {52, all},
      {51, "34% Запись прошивки  1.00 kB/s  ETA 0:08"},
      {41, "34% Запись прошивки  1.00 kB/s  ETA 0:08"},
      {40, "34% Запись прошивки  1.00 kB/s"},
      {30, "34% Запись прошивки"},
      {10, "34% Запись прошивки"},
  };
  for (const auto& k : cases) EXPECT_EQ(p.line(k.columns), k.want) << k.columns;
}

TEST(TavoOtaSample, DeterministicBySizeAndSeed) {
  EXPECT_EQ(sampleImage(1000, 1), sampleImage(1000, 1));
  EXPECT_NE(sampleImage(1000, 1), sampleImage(1000, 2));
  auto big = sampleImage(1001, 1);
  auto small = sampleImage(1000, 1);
  EXPECT_TRUE(std::equal(small.begin(), small.end(), big.begin()));
  EXPECT_EQ(sampleImage(0, 1).size(), 0u);
}

// What a production line scripts against: --json, --log, --addresses, the filters, --retry,
// --skip-updated, --dry-run and the picture beside the summary.

// Every line of standard output, each a JSON object; a line that is none fails the test.
std::vector<jsonValue> jsonLinesOf(const std::string& out) {
  std::vector<jsonValue> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) {
    Result<jsonValue> v = parseJSON(l);
    EXPECT_TRUE(v && v->type == jsonValue::kind::object) << (v ? "no object" : v.error().text) << ": " << l;
    if (v) lines.push_back(std::move(*v));
  }
  return lines;
}

std::vector<const jsonValue*> linesOfType(const std::vector<jsonValue>& lines, std::string_view type) {
  std::vector<const jsonValue*> out;
  for (const jsonValue& l : lines)
    if (l.textAt("type") == type) out.push_back(&l);
  return out;
}

// What the simulated world saw of the run's connections: lookups of a device by its address (the
// first call of every connection attempt), frames written, pages erased.
struct contact {
  int lookups = 0, writes = 0, erased = 0;
};
std::function<void(sim::simWorld&)> countContacts(contact& c, int scanners) {
  return [&c, scanners](sim::simWorld& w) {
    for (const std::string& e : w.ble().events()) c.lookups += e.starts_with("FromBluetoothAddressAsync");
    for (int k = 0; k < scanners; ++k)
      if (scannerModule* m = w.ble().findModule(sim::scannerAddressOf(k))) {
        c.writes += w.ble().writes(sim::scannerAddressOf(k));
        c.erased += m->erasedPages();
      }
  };
}

// A list of addresses: each fault refused with its line number, before anything runs.
TEST(TavoOtaArgs, AddressLists) {
  test::scratchDir dir;
  struct {
    const char* name;
    std::string text;
    std::string error;  // "" accepted
    std::vector<uint64_t> want = {};
  } cases[] = {
      {"one per line, comments and blanks",
       "# line 3, station B\n\nC8:47:8C:1A:2B:3C\n  c8-47-8c-1a-2b-3d   # the "
       "second\n\tC8478C1A2B3E\t\n#C8:47:8C:1A:2B:3F\n",
       "",
       {0xC8478C1A2B3Cu, 0xC8478C1A2B3Du, 0xC8478C1A2B3Eu}},
      {"Windows' line ends and its BOM",
       "\xEF\xBB\xBF"
       "C8:47:8C:1A:2B:3C\r\nC8:47:8C:1A:2B:3D\r\n",
       "",
       {0xC8478C1A2B3Cu, 0xC8478C1A2B3Du}},
      {"no end of line at the end", "C8:47:8C:1A:2B:3C", "", {0xC8478C1A2B3Cu}},
      {"a malformed line", "C8:47:8C:1A:2B:3C\nC8:47:8C:1A:2B\n", "list.txt: line 2: invalid MAC: C8:47:8C:1A:2B"},
      {"the same unit in another spelling", "C8:47:8C:1A:2B:3C\n\n# x\nc8478c1a2b3c\n",
       "list.txt: line 4: c8478c1a2b3c given twice (line 1)"},
      {"every fault, with its line", "x\nC8:47:8C:1A:2B:3C\nC8:47:8C:1A:2B:3C\ny z\n",
       "list.txt: line 1: invalid MAC: x; line 3: C8:47:8C:1A:2B:3C given twice (line 2); line 4: invalid MAC: y z"},
      {"seven faults: five told", "a\nb\nc\nd\ne\nf\ng\n",
       "list.txt: line 1: invalid MAC: a; line 2: invalid MAC: b; line 3: invalid MAC: c; line 4: invalid MAC: d; "
       "line 5: invalid MAC: e; and 2 more"},
      {"a long line, cut", std::string(100, 'A') + "\n",
       "list.txt: line 1: invalid MAC: " + std::string(40, 'A') + "..."},
      {"a MAC with more behind it", "C8:47:8C:1A:2B:3C C8:47:8C:1A:2B:3D\n",
       "list.txt: line 1: invalid MAC: C8:47:8C:1A:2B:3C C8:47:8C:1A:2B:3D"},
      {"nothing but comments", "# none yet\n\n", "list.txt lists no address"},
      {"empty", "", "list.txt lists no address"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string list = (dir.path / "list.txt").string();
    std::ofstream(list, std::ios::binary | std::ios::trunc) << k.text;
    Result<cliArgs> a = parseCli(std::vector<std::string>{"update", "fw.bin", "--addresses", list, "--yes"});
    if (!k.error.empty()) {
      ASSERT_FALSE(a);
      EXPECT_EQ(a.error().text, "--addresses " + (dir.path / k.error).string().substr(0, list.size()) +
                                    k.error.substr(std::string("list.txt").size()));
      continue;
    }
    ASSERT_TRUE(a) << a.error().text;
    EXPECT_EQ(a->addresses, k.want);
    EXPECT_TRUE(a->station()) << "a list is a station whatever its length";
  }
  // The limits: a thousand addresses, a mebibyte; a folder; a file that is not there; an address
  // given both ways.
  std::string thousand, more;
  for (int i = 0; i < 1000; ++i) thousand += device{.Address = 0xC8478C000000u + uint64_t(i)}.MAC() + "\n";
  more = thousand + "C8:47:8C:1A:FF:FF\n";
  const std::string list = (dir.path / "big.txt").string();
  std::ofstream(list, std::ios::binary | std::ios::trunc) << thousand;
  EXPECT_EQ(parseCli(std::vector<std::string>{"update", "fw.bin", "--addresses", list})->addresses.size(), 1000u);
  std::ofstream(list, std::ios::binary | std::ios::trunc) << more;
  EXPECT_EQ(parseCli(std::vector<std::string>{"update", "fw.bin", "--addresses", list}).error().text,
            "--addresses " + list + " lists 1001 addresses, more than 1000");
  std::ofstream(list, std::ios::binary | std::ios::trunc) << std::string(addressListLimit + 1, '#');
  EXPECT_EQ(parseCli(std::vector<std::string>{"update", "fw.bin", "--addresses", list}).error().text,
            "--addresses " + list + " is larger than 1048576 bytes");
  EXPECT_EQ(parseCli(std::vector<std::string>{"update", "fw.bin", "--addresses", dir.path.string()}).error().text,
            "--addresses " + dir.path.string() + " is a folder");
  const std::string missing = (dir.path / "missing.txt").string();
  EXPECT_EQ(parseCli(std::vector<std::string>{"update", "fw.bin", "--addresses", missing}).error().text,
            "--addresses " + missing + ": " + std::generic_category().message(ENOENT));
  std::ofstream(list, std::ios::binary | std::ios::trunc) << "C8:47:8C:1A:2B:3D\n";
  EXPECT_EQ(
      parseCli(std::vector<std::string>{"update", "fw.bin", "--address", "c8-47-8c-1a-2b-3d", "--addresses", list})
          .error()
          .text,
      "--addresses " + list + ": C8:47:8C:1A:2B:3D is given by --address too");
  auto both =
      parseCli(std::vector<std::string>{"update", "fw.bin", "--address", "c8-47-8c-1a-2b-3c", "--addresses", list});
  ASSERT_TRUE(both) << both.error().text;
  EXPECT_EQ(both->addresses, (std::vector<uint64_t>{0xC8478C1A2B3Cu, 0xC8478C1A2B3Du}));
}

// A list that is refused is refused before anything runs: no search, no world, status 2.
TEST(TavoOtaRun, AddressListRefusedBeforeAnySearch) {
  cli c;
  const std::string list = c.dir.file("units.txt", {'C', '8', '\n'});
  bool ran = false;
  c.atEnd = [&](sim::simWorld&) { ran = true; };
  EXPECT_EQ(c.run({"update", c.image(3000), "--addresses", list, "--yes", "--json"}), exitUsage);
  EXPECT_EQ(c.err, "tavo-ota: --addresses " + list + ": line 1: invalid MAC: C8\nsee tavo-ota --help\n");
  // A list is a file, refused as the BIN is: the run's lines say it, run-start then run-end.
  EXPECT_THAT(
      c.out, testing::MatchesRegex("\\{\"type\":\"run-start\",[^\n]*\n"
                                   "\\{\"type\":\"run-end\",[^\n]*\"exitStatus\":2,[^\n]*\"error\":\"--addresses [^\n]*"
                                   "units.txt: line 1: invalid MAC: C8\"\\}\n"));
  EXPECT_FALSE(ran);
}

// --name-prefix and --min-rssi choose among the units a search finds; each one left out is said,
// with why, and none of them is connected.
TEST(TavoOtaStation, FiltersOfTheUnitsFound) {
  struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> updated;
    std::vector<std::pair<std::string, std::string>> left;  // MAC, reason
  } cases[] = {
      // The bench's scanners advertise at -58, -59, -60 dBm, one apart.
      {"strong enough",
       {"--all", "--min-rssi", "-59"},
       exitUpdated,
       {"C8:47:8C:1A:2B:3C", "C8:47:8C:1A:2B:3D"},
       {{"C8:47:8C:1A:2B:3E", "min-rssi"}}},
      {"all of them",
       {"--all", "--min-rssi", "-60", "--name-prefix", "TAVO"},
       exitUpdated,
       {"C8:47:8C:1A:2B:3C", "C8:47:8C:1A:2B:3D", "C8:47:8C:1A:2B:3E"},
       {}},
      {"no name matches",
       {"--all", "--name-prefix", "TAVO X"},
       exitUntouched,
       {},
       {{"C8:47:8C:1A:2B:3C", "name-prefix"},
        {"C8:47:8C:1A:2B:3D", "name-prefix"},
        {"C8:47:8C:1A:2B:3E", "name-prefix"}}},
      {"a line takes the strong ones",
       {"--count", "2", "--wait", "20", "--min-rssi", "-58"},
       exitUntouched,
       {"C8:47:8C:1A:2B:3C"},
       {{"C8:47:8C:1A:2B:3D", "min-rssi"}, {"C8:47:8C:1A:2B:3E", "min-rssi"}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    cli c;
    contact seen;
    c.atEnd = countContacts(seen, 3);
    std::vector<std::string> args = {"update", c.image(3000), "--yes", "--json", "--scanners", "3"};
    args.insert(args.end(), k.args.begin(), k.args.end());
    EXPECT_EQ(c.run(args), k.status) << c.err;
    const std::vector<jsonValue> lines = jsonLinesOf(c.out);
    std::vector<std::string> updated;
    for (const jsonValue* e : linesOfType(lines, "unit-end"))
      if (e->textAt("outcome") == "updated") updated.push_back(*e->textAt("unit"));
    std::ranges::sort(updated);
    EXPECT_EQ(updated, k.updated);
    std::vector<std::pair<std::string, std::string>> left;
    for (const jsonValue* p : linesOfType(lines, "unit-plan"))
      if (p->textAt("plan") == "filtered") left.emplace_back(*p->textAt("unit"), *p->textAt("reason"));
    EXPECT_EQ(left, k.left);
    for (const auto& [mac, reason] : k.left)
      EXPECT_NE(c.err.find(mac + ": left out: "), std::string::npos) << mac << "\n" << c.err;
    EXPECT_EQ(seen.lookups, int(k.updated.size())) << "a unit left out is never connected";
    if (k.updated.empty()) {
      EXPECT_NE(c.err.find("none of the 3 devices with the OTA service found passed --name-prefix and --min-rssi"),
                std::string::npos)
          << c.err;
    }
  }
}

// --retry N: a unit not updated with its flash untouched is tried again after the others, up to
// N times, each try a report of its own; a unit whose flash was touched, or whose try left a call
// inside Windows, never is.
TEST(TavoOtaStation, RetryTriesAgainWhatWasNotTouched) {
  struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::vector<std::pair<std::string, std::string>> tries;  // in the order they started: MAC, outcome
    std::string said = "";
  } cases[] = {
      {"no --retry: one try",
       {"--fault", "device-absent@2"},
       exitUntouched,
       {{"3C", "updated"}, {"3D", "not-updated"}, {"3E", "updated"}}},
      {"never there: tried twice more",
       {"--fault", "device-absent@2", "--retry", "2"},
       exitUntouched,
       {{"3C", "updated"}, {"3D", "not-updated"}, {"3E", "updated"}, {"3D", "not-updated"}, {"3D", "not-updated"}},
       "tried again after the others (try 3 of 3)"},
      // The first lookup hangs inside Windows until the watchdog gives it up; it returns, and the
      // second try finds the unit.
      {"the second try updates it",
       {"--fault", "hang@2", "--retry", "2"},
       exitUpdated,
       {{"3C", "updated"}, {"3D", "not-updated"}, {"3E", "updated"}, {"3D", "updated"}}},
      {"touched: never tried again",
       {"--fault", "stall@2", "--retry", "5"},
       exitTouched,
       {{"3C", "updated"}, {"3D", "failed-after-erase"}, {"3E", "updated"}}},
      {"a call that never returned: not tried again",
       {"--fault", "lookup-never-returns@2", "--retry", "1"},
       exitUntouched,
       {{"3C", "updated"}, {"3D", "not-updated"}, {"3E", "updated"}},
       "not tried again: a call of its last try has not returned from Windows"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    cli c;
    const std::string dir = (c.dir.path / "reports").string();
    std::vector<std::string> args = {"update", c.image(20000), "--yes",        "--all", "--scanners",
                                     "3",      "--json",       "--report-dir", dir};
    args.insert(args.end(), k.args.begin(), k.args.end());
    EXPECT_EQ(c.run(args), k.status) << c.err;
    const std::vector<jsonValue> lines = jsonLinesOf(c.out);
    const std::string run = runFolder(dir);
    const std::string summary = slurp(std::filesystem::path(run) / "summary.json");
    Result<jsonValue> sum = parseJSON(summary);
    ASSERT_TRUE(sum) << summary;
    std::vector<std::pair<std::string, std::string>> tries, ended;
    std::map<std::string, int> tryOf;
    for (const jsonValue& u : sum->at("units")->items) {
      const std::string mac = *u.textAt("mac");
      tries.emplace_back(mac.substr(15), *u.textAt("outcome"));
      const int n = ++tryOf[mac];
      EXPECT_EQ(u.integerAt("try"), n) << mac;
      // Each try its report, which says which try it was.
      EXPECT_EQ(u.textAt("report"), unitReportName(mac, n));
      const std::string report = slurp(std::filesystem::path(run) / unitReportName(mac, n));
      EXPECT_NE(report.find(fmt("\"try\": %d,", n)), std::string::npos) << report;
      EXPECT_NE(report.find("\"outcome\": \"" + *u.textAt("outcome") + "\""), std::string::npos);
    }
    // The table's rows are the tries, as the summary's units.
    EXPECT_EQ(tries, k.tries);
    for (const jsonValue* e : linesOfType(lines, "unit-end"))
      ended.emplace_back(e->textAt("unit")->substr(15), *e->textAt("outcome"));
    std::ranges::sort(ended);
    auto sorted = k.tries;
    std::ranges::sort(sorted);
    EXPECT_EQ(ended, sorted);
    // A try is tried again exactly when a later one follows.
    std::map<std::string, int> left = tryOf;
    for (const jsonValue* e : linesOfType(lines, "unit-end")) {
      const std::string mac = *e->textAt("unit");
      EXPECT_EQ(e->boolAt("triedAgain"), e->integerAt("try") < left[mac]) << mac;
    }
    const jsonValue* end = linesOfType(lines, "run-end").back();
    EXPECT_EQ(end->integerAt("exitStatus"), k.status);
    if (!k.said.empty()) {
      EXPECT_NE(c.err.find(k.said), std::string::npos) << c.err;
    }
    EXPECT_NE(summary.find(fmt("\"exitStatus\": %d", k.status)), std::string::npos);
  }
}

// --skip-updated: a unit whose latest record says it was updated with this image, REBOOT
// confirmed, is not connected and is reported skipped; a unit that another image was sent to
// since, or whose latest try failed, is updated again.
TEST(TavoOtaStation, SkipUpdatedAcrossTwoRuns) {
  cli c;
  const std::string dir = (c.dir.path / "reports").string();
  const std::string image = c.image(5000, 7);
  const std::string other = c.dir.file("other.bin", sampleImage(5000, 8));
  const auto station = [&](const std::string& fw, std::vector<std::string> extra, contact& seen) {
    std::vector<std::string> args = {"update", fw,       "--yes",        "--all", "--scanners",
                                     "3",      "--json", "--report-dir", dir,     "--skip-updated"};
    args.insert(args.end(), extra.begin(), extra.end());
    c.atEnd = countContacts(seen, 3);
    const int status = c.run(args);
    std::map<std::string, std::string> outcome;
    const std::vector<jsonValue> lines = jsonLinesOf(c.out);
    for (const jsonValue* e : linesOfType(lines, "unit-end")) outcome[*e->textAt("unit")] = *e->textAt("outcome");
    return std::pair(status, outcome);
  };
  using outcomes = std::map<std::string, std::string>;
  contact first, second, third, fourth;
  EXPECT_EQ(station(image, {"--fault", "device-absent@2"}, first),
            std::pair(exitUntouched, outcomes{{"C8:47:8C:1A:2B:3C", "updated"},
                                              {"C8:47:8C:1A:2B:3D", "not-updated"},
                                              {"C8:47:8C:1A:2B:3E", "updated"}}));
  // The second run updates the one the first did not, and connects nothing else.
  EXPECT_EQ(station(image, {}, second), std::pair(exitUpdated, outcomes{{"C8:47:8C:1A:2B:3C", "skipped"},
                                                                        {"C8:47:8C:1A:2B:3D", "updated"},
                                                                        {"C8:47:8C:1A:2B:3E", "skipped"}}));
  EXPECT_EQ(second.lookups, 1) << "only the unit not updated before is connected";
  EXPECT_EQ(second.erased, first.erased / 2) << "and only its module erased";
  EXPECT_NE(c.err.find("C8:47:8C:1A:2B:3C  skipped "), std::string::npos) << c.err;
  std::vector<std::string> runs;
  for (const auto& e : std::filesystem::directory_iterator(dir)) runs.push_back(e.path().string());
  std::ranges::sort(runs);
  ASSERT_EQ(runs.size(), 2u);
  // The second run is the one with a skipped unit.
  std::string secondRun;
  for (const std::string& r : runs)
    if (slurp(std::filesystem::path(r) / "summary.json").find("\"outcome\": \"skipped\"") != std::string::npos)
      secondRun = r;
  ASSERT_NE(secondRun, "");
  const std::string summary = slurp(std::filesystem::path(secondRun) / "summary.json");
  EXPECT_NE(summary.find("\"exitStatus\": 0"), std::string::npos) << "a skipped unit holds the image";
  const std::string skipped = slurp(std::filesystem::path(secondRun) / "C8-47-8C-1A-2B-3C.json");
  const std::string firstRun = runs[0] == secondRun ? runs[1] : runs[0];
  EXPECT_NE(skipped.find("\"evidence\": \"" + std::filesystem::path(firstRun).filename().string() +
                         "/C8-47-8C-1A-2B-3C.json\""),
            std::string::npos)
      << skipped;
  EXPECT_NE(skipped.find("\"outcome\": \"skipped\""), std::string::npos);
  EXPECT_NE(skipped.find("\"flashTouched\": false"), std::string::npos);
  // Another image: nothing holds it.
  EXPECT_EQ(
      station(other, {}, third).second,
      (outcomes{{"C8:47:8C:1A:2B:3C", "updated"}, {"C8:47:8C:1A:2B:3D", "updated"}, {"C8:47:8C:1A:2B:3E", "updated"}}));
  // The first image again: the latest records name the other, the earlier ones are no evidence.
  EXPECT_EQ(station(image, {"--fault", "stall@3"}, fourth),
            std::pair(exitTouched, outcomes{{"C8:47:8C:1A:2B:3C", "updated"},
                                            {"C8:47:8C:1A:2B:3D", "updated"},
                                            {"C8:47:8C:1A:2B:3E", "failed-after-erase"}}));
  // A failed try is the latest record of its unit: the others hold the image now, it does not.
  contact dry;
  EXPECT_EQ(station(image, {"--dry-run"}, dry).first, exitUpdated);
  const std::vector<jsonValue> plans = jsonLinesOf(c.out);
  std::map<std::string, std::string> plan;
  for (const jsonValue* p : linesOfType(plans, "unit-plan")) plan[*p->textAt("unit")] = *p->textAt("plan");
  EXPECT_EQ(plan,
            (outcomes{{"C8:47:8C:1A:2B:3C", "skip"}, {"C8:47:8C:1A:2B:3D", "skip"}, {"C8:47:8C:1A:2B:3E", "update"}}));
  EXPECT_EQ(dry.lookups, 0);
}

// --dry-run: the BIN's checks and digests, the report paths, the search, the units found and
// which would be skipped; then the end, before the start question: nothing connected, nothing
// recorded. 0 when some unit would be updated, 1 when none would.
TEST(TavoOtaRun, DryRunConnectsNothing) {
  struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    int would;
    std::string says;
  } cases[] = {
      {"one unit, searched",
       {},
       exitUpdated,
       1,
       "dry run: TAVO S C8:47:8C:1A:2B:3C would be updated; nothing was connected"},
      {"one unit by its address",
       {"--address", "C8:47:8C:1A:2B:3C"},
       exitUpdated,
       1,
       "dry run: the unit C8:47:8C:1A:2B:3C would be updated"},
      {"nothing in reach",
       {"--fault", "no-advert"},
       exitUntouched,
       0,
       "dry run: not updated: no device with the OTA service was found"},
      {"a station",
       {"--all", "--scanners", "3"},
       exitUpdated,
       3,
       "dry run: 3 units would be updated, 0 skipped as updated before; nothing was connected"},
      {"a line",
       {"--count", "2", "--scanners", "3"},
       exitUpdated,
       2,
       "dry run: 2 units would be updated, 0 skipped as updated before; nothing was connected (--count 2"},
      {"a list",
       {"--address", "C8:47:8C:1A:2B:3D", "--address", "C8:47:8C:1A:2B:3E", "--scanners", "3"},
       exitUpdated,
       2,
       "dry run: 2 units would be updated"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    cli c;
    contact seen;
    c.atEnd = countContacts(seen, 3);
    const std::string dir = (c.dir.path / "reports").string(), report = (c.dir.path / "run.json").string();
    std::vector<std::string> args = {"update", c.image(5000), "--dry-run", "--json"};
    args.insert(args.end(), k.args.begin(), k.args.end());
    const bool station = std::ranges::count(k.args, std::string("--address")) > 1 || k.args.size() > 2;
    args.insert(args.end(), {station ? "--report-dir" : "--report", station ? dir : report});
    EXPECT_EQ(c.run(args), k.status) << c.err;
    EXPECT_NE(c.err.find(k.says), std::string::npos) << c.err;
    EXPECT_EQ(seen.lookups, 0) << "no connection attempt";
    EXPECT_EQ(seen.writes, 0);
    EXPECT_EQ(seen.erased, 0);
    EXPECT_FALSE(std::filesystem::exists(report)) << "nothing recorded";
    EXPECT_TRUE(!std::filesystem::exists(dir) || std::filesystem::is_empty(dir)) << "no run's folder";
    const std::vector<jsonValue> lines = jsonLinesOf(c.out);
    EXPECT_TRUE(linesOfType(lines, "unit-start").empty());
    EXPECT_TRUE(linesOfType(lines, "unit-end").empty());
    ASSERT_FALSE(linesOfType(lines, "run-end").empty());
    EXPECT_EQ(linesOfType(lines, "run-end").back()->integerAt("wouldUpdate"), k.would);
    EXPECT_EQ(linesOfType(lines, "image").size(), 1u) << "the BIN was checked and hashed";
    // The start question is where a dry run stops: not asked (a station), or answered No.
    for (const jsonValue* a : linesOfType(lines, "answer"))
      EXPECT_TRUE(a->textAt("question") != "start" || a->textAt("by") == "--dry-run") << *a->textAt("by");
  }
  // A report's place is checked as a real run checks it.
  cli c;
  const std::string taken = c.dir.file("taken.json", {'{', '}'});
  EXPECT_EQ(c.run({"update", c.image(300), "--dry-run", "--report", taken}), exitUsage);
  EXPECT_NE(c.err.find("exists: another run's record is kept"), std::string::npos) << c.err;
}

// --json: standard output is JSON Lines only, one object a line, the run's first run-start and
// its last run-end; the text goes to standard error. A question no option answers is a line, and
// its answer a line of standard input.
TEST(TavoOtaRun, JsonLinesAreTheOutput) {
  {
    SCOPED_TRACE("an update whose start question is answered on standard input");
    cli c;
    c.in = "y\n";
    std::string latest, before;  // standard output as the question waited for its answer
    c.onOutput = [&](const std::string& out) { latest = out; };
    c.onRead = [&] { before = latest; };
    const std::string f = c.image(5000);
    EXPECT_EQ(c.run({"update", f, "--json", "--address", "C8:47:8C:1A:2B:3C"}), exitUpdated) << c.err;
    const std::vector<jsonValue> lines = jsonLinesOf(c.out);
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines.front().textAt("type"), "run-start");
    EXPECT_EQ(lines.back().textAt("type"), "run-end");
    EXPECT_EQ(lines.back().integerAt("exitStatus"), exitUpdated);
    const auto questions = linesOfType(lines, "question");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0]->textAt("question"), "start");
    EXPECT_EQ(questions[0]->textAt("by"), "input");
    EXPECT_EQ(questions[0]->textAt("unit"), "C8:47:8C:1A:2B:3C");
    const auto answers = linesOfType(lines, "answer");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]->boolAt("yes"), true);
    EXPECT_NE(c.err.find("Начать обновление? [y/N]"), std::string::npos) << "the question's text on standard error";
    EXPECT_NE(c.err.find("updated: TAVO S C8:47:8C:1A:2B:3C"), std::string::npos);
    EXPECT_EQ(c.out.find("updated: "), std::string::npos) << "no text on standard output";
    const auto image = linesOfType(lines, "image");
    ASSERT_EQ(image.size(), 1u);
    EXPECT_EQ(image[0]->textAt("sha256"), hexLower(sha256(sampleImage(5000, 7))));
    const auto end = linesOfType(lines, "unit-end");
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0]->integerAt("bytes"), 5000);
    EXPECT_EQ(end[0]->textAt("errc"), std::nullopt);
    // The question's line came before the tool read its answer.
    EXPECT_NE(before.find("\"type\":\"question\""), std::string::npos) << before;
    EXPECT_EQ(before.find("\"type\":\"answer\""), std::string::npos);
    // Each line's time: ISO 8601 with milliseconds and the offset; elapsed never goes back.
    double elapsed = 0;
    for (const jsonValue& l : lines) {
      const std::string t = *l.textAt("time");
      EXPECT_TRUE(t.size() == 29 && t[19] == '.' && isoInstant(t)) << t;
      EXPECT_GE(l.at("elapsed")->number, elapsed);
      elapsed = l.at("elapsed")->number;
    }
  }
  {
    SCOPED_TRACE("no answer: No, and a stable name for the error's kind");
    cli c;
    EXPECT_EQ(c.run({"update", c.image(300), "--json", "--fault", "device-absent", "--yes"}), exitUntouched);
    const std::vector<jsonValue> lines = jsonLinesOf(c.out);
    const auto end = linesOfType(lines, "unit-end");
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0]->textAt("errc"), "not-found") << c.out;
    cli d;
    EXPECT_EQ(d.run({"update", d.image(300), "--json"}), exitUntouched);
    const std::vector<jsonValue> dl = jsonLinesOf(d.out);
    const auto answers = linesOfType(dl, "answer");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]->boolAt("yes"), false);
  }
  {
    SCOPED_TRACE("strict UTF-8 whatever the names hold");
    cli c;
    const std::string name = c.dir.file("lat\xE9\x01.bin", sampleImage(300, 1));
    EXPECT_EQ(c.run({"checksum", name, "--json"}), exitUpdated);
    const std::vector<jsonValue> lines = jsonLinesOf(c.out);
    ASSERT_EQ(lines.size(), 3u) << c.out;
    EXPECT_EQ(lines[1].textAt("path"), c.dir.path.string() + "/lat\xEF\xBF\xBD\x01.bin");
    EXPECT_EQ(c.out.find('\x01'), std::string::npos) << "a control character is escaped";
    EXPECT_NE(c.out.find("\\u0001"), std::string::npos);
  }
  {
    SCOPED_TRACE("a refusal: its reason as the run's last line");
    cli c;
    EXPECT_EQ(c.run({"update", (c.dir.path / "none.bin").string(), "--json"}), exitUsage);
    const std::vector<jsonValue> lines = jsonLinesOf(c.out);
    ASSERT_EQ(lines.size(), 2u) << c.out;
    EXPECT_EQ(lines[1].integerAt("exitStatus"), exitUsage);
    EXPECT_EQ(lines[1].textAt("error"), (c.dir.path / "none.bin").string() + ": not found");
  }
  {
    SCOPED_TRACE("scan");
    cli c;
    EXPECT_EQ(c.run({"scan", "--seconds", "2", "--json", "--scanners", "2", "--min-rssi", "-58"}), exitUpdated);
    const std::vector<jsonValue> lines = jsonLinesOf(c.out);
    const auto devices = linesOfType(lines, "scan-device");
    std::vector<std::string> macs;
    for (const jsonValue* d : devices) macs.push_back(*d->textAt("mac"));
    EXPECT_EQ(macs, std::vector<std::string>{"C8:47:8C:1A:2B:3C"}) << "-59 dBm is below --min-rssi -58";
  }
}

// --log FILE: the run's lines appended, each with its time and its unit, written line by line;
// a place a report could not go is refused.
TEST(TavoOtaRun, LogFileAppendsEveryUnitsLines) {
  cli c;
  const std::string log = (c.dir.path / "line.log").string();
  const std::string image = c.image(20000);
  bool midway = false;
  c.onOutput = [&](const std::string& out) {
    // While the second unit writes, its connection's lines are in the file already.
    if (!midway && out.find("[C8:47:8C:1A:2B:3D] ") != std::string::npos &&
        out.find("Стирание завершено. Запись прошивки.") != std::string::npos)
      midway = slurp(log).find("[C8:47:8C:1A:2B:3D] ") != std::string::npos;
  };
  ASSERT_EQ(c.run({"update", image, "--yes", "--all", "--scanners", "2", "--log", log}), exitUpdated) << c.err;
  EXPECT_TRUE(midway) << "flushed line by line";
  c.onOutput = nullptr;
  ASSERT_EQ(c.run({"update", image, "--yes", "--quiet", "--fault", "stall", "--log", log}), exitTouched);
  const std::string text = slurp(log);
  std::istringstream lines(text);
  std::map<std::string, int> byUnit;
  int runs = 0;
  for (std::string l; std::getline(lines, l);) {
    ASSERT_GT(l.size(), 27u) << l;
    EXPECT_TRUE(isoInstant(l.substr(0, 25))) << l;
    const size_t close = l.find("] ");
    ASSERT_TRUE(l[26] == '[' && close != std::string::npos) << l;
    ++byUnit[l.substr(27, close - 27)];
    runs += l.find("] tavo-ota 1.") != std::string::npos;
  }
  EXPECT_EQ(runs, 2) << "appended: both runs";
  EXPECT_GT(byUnit["C8:47:8C:1A:2B:3C"], 40) << "the single run's lines, under --quiet too, carry its MAC";
  EXPECT_GT(byUnit["C8:47:8C:1A:2B:3D"], 20);
  EXPECT_GT(byUnit["search"], 5);
  EXPECT_NE(text.find("[C8:47:8C:1A:2B:3C] failed-after-erase (exit status 3): "), std::string::npos);
  EXPECT_NE(text.find("[run] run ended: exit status 3"), std::string::npos);
  // Where a log may not go.
  const std::string link = (c.dir.path / "link.log").string();
  std::filesystem::create_symlink(log, link);
  const std::string list = c.dir.file("units.txt", {'C', '8', '4', '7', '8', 'C', '1', 'A', '2', 'B', '3', 'C', '\n'});
  struct {
    std::string log;
    std::string error;
  } refused[] = {
      {image, "--log " + image + " names " + image + ", which the run reads or writes itself"},
      {list, "--log " + list + " names " + list + ", which the run reads or writes itself"},
      {c.dir.path.string(), "--log " + c.dir.path.string() + " is a folder"},
      {link, "--log " + link + " is a symbolic link: name the file itself"},
      {(c.dir.path / "gone" / "l.log").string(), "--log " + (c.dir.path / "gone" / "l.log").string() +
                                                     " cannot be written: " + std::generic_category().message(ENOENT)},
  };
  for (const auto& k : refused) {
    const std::string before = slurp(log);
    EXPECT_EQ(c.run({"update", image, "--yes", "--addresses", list, "--log", k.log}), exitUsage) << k.log;
    EXPECT_EQ(c.err, "tavo-ota: " + k.error + "\nsee tavo-ota --help\n");
    EXPECT_EQ(slurp(log), before);
  }
#ifndef _WIN32
  EXPECT_EQ(c.run({"update", image, "--yes", "--quiet", "--log", "/dev/null"}), exitUpdated) << "written through";
#endif
}

// With --report-dir a station's picture is written beside its summary, as the summary is: when
// each unit ends, and once the run has.
TEST(TavoOtaStation, ThePictureBesideTheSummary) {
  cli c;
  const std::string dir = (c.dir.path / "reports").string();
  std::string whileRunning;
  c.onOutput = [&](const std::string& out) {
    if (!whileRunning.empty() || out.find("[C8:47:8C:1A:2B:3D] ") == std::string::npos) return;
    const std::string run = runFolder(dir);
    if (!run.empty()) whileRunning = slurp(std::filesystem::path(run) / "summary.html");
  };
  EXPECT_EQ(c.run({"update", c.image(20000), "--yes", "--all", "--scanners", "3", "--parallel", "1", "--fault",
                   "stall@2", "--report-dir", dir}),
            exitTouched);
  const std::string html = slurp(std::filesystem::path(runFolder(dir)) / "summary.html");
  for (const auto& [mac, outcome] :
       std::vector<std::pair<std::string, std::string>>{{"C8:47:8C:1A:2B:3C", "updated"},
                                                        {"C8:47:8C:1A:2B:3D", "failed-after-erase"},
                                                        {"C8:47:8C:1A:2B:3E", "updated"}})
    EXPECT_NE(html.find("data-unit=\"" + mac + "\" data-outcome=\"" + outcome + "\""), std::string::npos) << mac;
  EXPECT_NE(html.find("data-exit=\"3\""), std::string::npos);
  // The stages as the facts timed them: the search first, on the station's axis.
  EXPECT_NE(html.find("<rect data-stage=\"search\" x=\"0.00\""), std::string::npos);
  for (const char* stage : {"connect", "query", "erase", "write", "reboot"})
    EXPECT_NE(html.find(std::string("<rect data-stage=\"") + stage + "\""), std::string::npos) << stage;
  EXPECT_NE(whileRunning.find("Запуск идёт: завершено сканеров: 1"), std::string::npos)
      << "rewritten as the units end: " << whileRunning.substr(0, 2000);
}

}  // namespace
}  // namespace tavo
