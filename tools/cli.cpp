#include "cli.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>

#include "base/clock.h"
#include "base/format.h"
#include "base/sha.h"
#include "ota/checksum.h"
#include "ota/firmware.h"
#include "ota/update.h"
#include "render/export.h"
#include "sim/ble/road.h"

namespace tavo {
namespace {

Result<uint64_t> number(const std::string& s, const char* what) {
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return failf("invalid %s: %s", what, s);
  return v;
}

// Time of day for log stamps: the wall clock at start plus the time that passed on the process
// clock, so a simulated run shows the protocol's own pacing.
class stamper {
 public:
  stamper()
      : wall_(std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now())),
        start_(clock().now()) {}
  std::string now() const {
    auto t = wall_ + std::chrono::duration_cast<std::chrono::milliseconds>(clock().now() - start_);
    std::time_t secs = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(t));
    std::tm tm{};
    localtime_r(&secs, &tm);
    int ms = int((t.time_since_epoch() % 1000ms).count());
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return buf;
  }

 private:
  std::chrono::sys_time<std::chrono::milliseconds> wall_;
  TimePoint start_;
};

std::string bar(int percent) {
  const int filled = percent * 30 / 100;
  // Built piecewise: g++ 12 at -O3 misreads the concatenation as an overlapping copy.
  std::string out = "[";
  out.append(size_t(filled), '#');
  out.append(size_t(30 - filled), '.');
  out += ']';
  return out;
}

// The file as an update would send it, or the refusal.
Result<std::vector<uint8_t>> loadImage(const std::string& path) {
  Result<uint64_t> size = acceptFirmwareFile(path);
  if (!size) return std::unexpected(size.error());
  return readFirmware(path, *size);
}

// The whole road of an update on the simulated platform: BLE search, connection attempts, the
// OTA procedure over the GATT link, and the module's verdict.
int update(const cliArgs& a, std::ostream& out, std::ostream& err) {
  auto image = loadImage(a.file);
  if (!image) {
    err << image.error().text << "\n";
    return 1;
  }
  sim::updateOptions o;
  o.image = std::move(*image);
  o.mtu = a.mtu;
  o.latency = std::chrono::milliseconds(a.latencyMs);
  o.fault = a.fault;
  o.verbose = a.verbose;
  o.realTime = a.realTime;

  // The road installs its own clock; the stamps follow whichever clock runs.
  std::optional<stamper> stamp;
  auto when = [&] {
    if (!stamp) stamp.emplace();
    return stamp->now();
  };
  auto log = [&](const std::string& line) { out << when() << "  " << line << "\n"; };
  int shown = -1;
  std::string shownStage;
  auto progress = [&](const std::string& stage, int percent) {
    // One bar per change of percentage or stage, not one per block.
    const std::string kind = stage.substr(0, stage.find(':'));
    if (percent == shown && kind == shownStage) return;
    shown = percent;
    shownStage = kind;
    out << when() << "  " << bar(percent) << " " << fmt("%d%%", percent) << " " << stage << "\n";
  };
  Result<sim::updateOutcome> r = sim::runSimulatedUpdate(o, log, progress);
  out.flush();
  if (!r) {
    err << "tavo-ota: " << r.error().text << "\n";
    return 2;
  }
  if (!r->err) out << fmt("OTA failed: %s (flash touched: %t)", r->err.error().text, r->touched) << "\n";
  out << "module flash equals image: " << (r->flashMatches ? "yes" : "no") << "\n";
  if (r->reboot)
    out << fmt("module reboot checksum: 0x%08X length: %d matched: %s", r->reboot->checksum, r->reboot->length,
               r->rebootMatched ? "yes" : "no")
        << "\n";
  else
    out << "module reboot checksum: none\n";
  for (const auto& e : r->moduleErrors) out << "module error: " << e << "\n";
  for (const auto& e : r->linkErrors) out << "link error: " << e << "\n";
  if (!r->leaks.empty()) out << "platform objects left alive: " << r->leaks << "\n";
  out << fmt("simulated time: %s, connection attempts: %d", r->took, r->attempts) << "\n";
  const bool good = r->err && r->flashMatches && r->rebootMatched && r->leaks.empty();
  return good ? 0 : 1;
}

struct imageDigests {
  uint32_t checksum = 0;  // as REBOOT carries it
  Sha256Digest sha256{};
};

// Both in one pass, a block at a time: the checksum is one long chain of table look-ups, and the
// SHA-256 rounds of the same block run in the gaps it leaves.
imageDigests digestsOf(std::span<const uint8_t> image) {
  imageDigests d;
  Sha256 sha;
  const size_t head = std::min(image.size(), otaUnsummedBytes);
  sha.update(image.first(head));
  for (size_t at = head; at < image.size(); at += 64) {
    const std::span<const uint8_t> block = image.subspan(at, std::min<size_t>(64, image.size() - at));
    d.checksum = checksum(block, d.checksum);
    sha.update(block);
  }
  d.sha256 = sha.finish();
  return d;
}

int checksumOf(const cliArgs& a, std::ostream& out, std::ostream& err) {
  auto image = loadImage(a.file);
  if (!image) {
    err << image.error().text << "\n";
    return 1;
  }
  const imageDigests d = digestsOf(*image);
  out << fmt("length: %d\n", image->size());
  out << fmt("reboot checksum: 0x%08X\n", d.checksum);
  out << fmt("sha256: %x\n", std::span<const uint8_t>(d.sha256));
  return 0;
}

int makeSample(const cliArgs& a, std::ostream&, std::ostream& err) {
  std::vector<uint8_t> image = sampleImage(a.size, a.seed);
  std::ofstream f(std::filesystem::path(std::u8string(a.file.begin(), a.file.end())), std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  f.close();
  if (!f) {
    err << "cannot write " << a.file << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

Result<cliArgs> parseCli(std::span<const std::string> args) {
  cliArgs a;
  std::vector<std::string> pos;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (s == "--real-time") {
      a.realTime = true;
    } else if (s == "--verbose") {
      a.verbose = true;
    } else if (s == "--mtu" || s == "--latency" || s == "--fault") {
      if (++i == args.size()) return failf("%s needs a value", s);
      if (s == "--fault") {
        a.fault = args[i];
        continue;
      }
      auto n = number(args[i], s.c_str() + 2);
      if (!n) return std::unexpected(n.error());
      if (s == "--mtu") {
        if (*n < 13 || *n > 65535) return failf("mtu out of range: %s", args[i]);
        a.mtu = int(*n);
      } else {
        if (*n > 60000) return failf("latency too large: %s", args[i]);
        a.latencyMs = *n;
      }
    } else if (s == "--seed") {
      if (++i == args.size()) return fail("--seed needs a number");
      auto n = number(args[i], "seed");
      if (!n) return std::unexpected(n.error());
      a.seed = *n;
    } else if (s.size() > 1 && s[0] == '-' && s[1] == '-') {
      return failf("unknown option: %s", s);
    } else {
      pos.push_back(s);
    }
  }
  if (pos.empty()) return fail("no command");
  a.verb = pos[0];
  const size_t want = a.verb == "make-sample" ? 3 : 2;
  if (a.verb != "update" && a.verb != "checksum" && a.verb != "make-sample" && a.verb != "barcodes" &&
      a.verb != "faults")
    return failf("unknown command: %s", a.verb);
  if (a.verb == "faults") return pos.size() == 1 ? Result<cliArgs>(a) : failf("%s: wrong number of arguments", a.verb);
  if (pos.size() != want) return failf("%s: wrong number of arguments", a.verb);
  const bool linkOptions = a.realTime || a.verbose || !a.fault.empty() || a.mtu != 247 || a.latencyMs != 5;
  if (linkOptions && a.verb != "update") return failf("%s: link options apply to update only", a.verb);
  a.file = pos[1];
  if (a.verb == "make-sample") {
    auto n = number(pos[2], "size");
    if (!n) return std::unexpected(n.error());
    if (*n > (1ull << 30)) return failf("size too large: %s", pos[2]);
    a.size = *n;
  }
  return a;
}

// The configuration barcodes and the brand mark in a folder, for printing: PNG and SVG files
// and an A4 sheet.
int exportArt(const cliArgs& a, std::ostream& out, std::ostream& err) {
  auto written = exportArtwork(a.file);
  if (!written) {
    err << "tavo-ota: " << written.error().text << "\n";
    return 1;
  }
  for (const std::string& path : *written) out << path << "\n";
  return 0;
}

std::vector<uint8_t> sampleImage(uint64_t size, uint64_t seed) {
  // splitmix64: the same bytes for the same size and seed on every platform.
  std::vector<uint8_t> v(static_cast<size_t>(size));
  uint64_t x = seed;
  for (size_t i = 0; i < v.size(); i += 8) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    for (size_t k = 0; k < 8 && i + k < v.size(); ++k) v[i + k] = uint8_t(z >> (8 * k));
  }
  return v;
}

int runCli(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  Result<cliArgs> a = parseCli(args);
  if (!a) {
    err << "tavo-ota: " << a.error().text << "\n" << cliUsage;
    return 2;
  }
  if (a->verb == "update") return update(*a, out, err);
  if (a->verb == "checksum") return checksumOf(*a, out, err);
  if (a->verb == "barcodes") return exportArt(*a, out, err);
  if (a->verb == "faults") {
    for (const sim::faultInfo& f : sim::simulatedFaults()) out << f.name << "  " << f.about << "\n";
    return 0;
  }
  return makeSample(*a, out, err);
}

}  // namespace tavo
