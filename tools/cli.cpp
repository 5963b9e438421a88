/*
 * Turns a tavo-ota command line into an exit status. runCli wraps runCommand, which has parseCli
 * build a cliArgs, checks that against the platform it was handed and then calls the function for
 * the verb. Parsing runs from the single word to the whole line: words are sorted first, each
 * option is then checked against its verb and its own range, and last the options are weighed
 * against each other. The parsing functions print nothing and return their refusal as an error,
 * which runCommand prints and turns into exitUsage. The run's feed has to exist, with its log
 * open, before the address list is read, so that a bad list is recorded as a run that began and
 * ended.
 */
#include "cli.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>

#include "addresses.h"
#include "app/ops.h"
#include "json_lines.h"
#include "report.h"
#include "unit.h"
#include "base/format.h"
#include "base/text.h"
#include "ota/image.h"
#include "render/export.h"
#include "station.h"
#include "tavo_version.h"
#include "update.h"

namespace tavo {
namespace {

// Takes plain decimal digits and nothing else: from_chars skips no blanks and accepts no sign for
// an unsigned type, so " 5", "+5" and "-5" are refused.
Result<uint64_t> number(const std::string& s, const char* what) {
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops at the first character it cannot use, so "12x" gives 12 with p at the x;
  // requiring p at the end refuses it. A value beyond 64 bits sets ec.
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return failf("invalid %s: %s", what, s);
  return v;
}

// What a command that found nothing wrong but could not write its output ends with.
int outputFailed(cliIO io) {
  // Goes to standard error because standard output is the stream that just failed.
  io.err << "tavo-ota: the output could not be written\n";
  return exitUsage;
}

// Prints the image's length and checksums as text, or as feed records with --json. A file that
// cannot be loaded still gets a start and an end record, so the reader of the records sees a whole
// run that ended with exitUsage.
int checksumOf(const cliArgs& a, cliIO io, runFeed& feed, const std::string& runID) {
  Result<sharedImage> image = loadImage(a.file);
  if (!image) {
    const std::string why = fileRefusal(a.file, image.error());
    io.err << "tavo-ota: " << why << "\n";
    feed.runStart(a, runID, "");
    feed.runEnd({.exitStatus = exitUsage, .error = why});
    return exitUsage;
  }
  if (a.json) {
    feed.runStart(a, runID, "");
    feed.image(describeImage(**image));
    feed.runEnd({.exitStatus = exitUpdated});
    // Flushed before the stream is tested: a buffered write can look fine until the buffer goes
    // out, and a full disk would otherwise end with status 0.
    io.out.flush();
    return io.out ? exitUpdated : outputFailed(io);
  }
  io.out << fmt("length: %d\n", (*image)->bytes.size());
  io.out << fmt("reboot checksum: 0x%08X\n", (*image)->rebootChecksum);
  io.out << fmt("sha256: %x\n", std::span<const uint8_t>((*image)->sha256));
  io.out.flush();
  return io.out ? exitUpdated : outputFailed(io);
}

int makeSample(const cliArgs& a, cliIO io) {
  // The char8_t copy makes the path be read as UTF-8; on Windows a path built from plain char
  // would go through the narrow code page and garble other letters.
  const std::filesystem::path path(std::u8string(a.file.begin(), a.file.end()));
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone counts as existing and
  // is not written through without --force. The error_code overload keeps a failed lookup from
  // throwing.
  if (std::filesystem::exists(std::filesystem::symlink_status(path, ec)) && !a.force) {
    io.err << "tavo-ota: " << a.file << " exists (--force replaces it)\n";
    return exitUsage;
  }
  std::vector<uint8_t> image = sampleImage(a.size, a.seed);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  // Closed by hand so that the last buffered bytes are written before the test. A failed open,
  // write or close each leaves the stream in a failed state, so the one test below covers all
  // three.
  f.close();
  if (!f) {
    io.err << "tavo-ota: cannot write " << a.file << "\n";
    return exitUsage;
  }
  return exitUpdated;
}

// The configuration barcodes for print (PNG, SVG, the A4 sheet) and the brand mark, in a folder.
int exportArt(const cliArgs& a, cliIO io) {
  auto written = exportArtwork(a.file);
  if (!written) {
    io.err << "tavo-ota: " << written.error().text << "\n";
    return exitUsage;
  }
  // One path a line on standard output, so that a script can read the list.
  for (const std::string& path : *written) io.out << path << "\n";
  io.out.flush();
  return io.out ? exitUpdated : outputFailed(io);
}

// Prints two columns. The names are padded to the longest one plus two blanks: with a longest name
// of 10, a name of 4 gets 10 + 2 - 4 = 8 blanks. As width is the maximum, the unsigned subtraction
// cannot wrap.
int listFaults(cliIO io, const std::vector<cliFault>& faults) {
  size_t width = 0;
  for (const cliFault& f : faults) width = std::max(width, f.name.size());
  for (const cliFault& f : faults) io.out << f.name << std::string(width + 2 - f.name.size(), ' ') << f.about << "\n";
  io.out.flush();
  return io.out ? exitUpdated : outputFailed(io);
}

// The first word of the line must be one of these. "version" is absent because parseCli sets it
// itself for a lone --version, and "help" because runCommand answers it before parsing.
bool isVerb(const std::string& v) {
  for (const char* known : {"update", "scan", "checksum", "barcodes", "make-sample", "faults"})
    if (v == known) return true;
  return false;
}

// Options that take a value, and the verbs they belong to.
struct option {
  // Spelled as on the command line, dashes included, since parseCli compares whole words with it.
  const char* name;
  const char* verb;
  const char* also = nullptr;   // a second verb that takes it
  const char* third = nullptr;  // and a third
};
// A new option needs a row here or in flags, and a branch in takeOption: without the branch it
// would be accepted and have no effect. The exception is --bluez, whose value parseCli stores
// itself; its row serves the check of the verb.
constexpr option valued[] = {{"--address", "update"},
                             {"--name", "update"},
                             {"--report", "update"},
                             {"--report-dir", "update"},
                             {"--tag", "update"},
                             {"--expect-sha256", "update"},
                             {"--count", "update"},
                             {"--wait", "update"},
                             {"--parallel", "update"},
                             {"--fault", "update", "scan"},
                             {"--scanners", "update", "scan"},
                             {"--max-links", "update"},
                             {"--mtu", "update"},
                             {"--latency", "update"},
                             {"--seconds", "scan"},
                             {"--seed", "make-sample"},
                             {"--bluez", "update", "scan"},
                             {"--addresses", "update"},
                             {"--name-prefix", "update", "scan"},
                             {"--min-rssi", "update", "scan"},
                             {"--retry", "update"},
                             {"--log", "update", "scan"}};
// Options that stand alone. takeOption gets an empty value for them, and the word after them is
// read as a word of its own.
constexpr option flags[] = {{"--yes", "update"},
                            {"--force-mac", "update"},
                            {"--verbose", "update"},
                            {"--quiet", "update"},
                            {"--strict", "update"},
                            {"--no-resume", "update"},
                            {"--all", "update"},
                            {"--real-time", "update", "scan"},
                            {"--overwrite", "update"},
                            {"--force", "make-sample"},
                            {"--json", "update", "scan", "checksum"},
                            {"--skip-updated", "update"},
                            {"--dry-run", "update"}};

// A number within [low, high]: "NAME out of range (low..high): VALUE" otherwise.
Result<uint64_t> bounded(const std::string& value, const char* what, uint64_t low, uint64_t high) {
  // Both ends are allowed. For --count, "1000" passes, while "0" gives "count out of range
  // (1..1000): 0".
  Result<uint64_t> n = number(value, what);
  if (!n) return n;
  if (*n < low || *n > high) return failf("%s out of range (%d..%d): %s", what, low, high, value);
  return n;
}

// A signed number within [low, high].
Result<int> boundedSigned(const std::string& value, const char* what, int low, int high) {
  int v = 0;
  auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
  if (ec != std::errc() || p != value.data() + value.size() || value.empty())
    return failf("invalid %s: %s", what, value);
  if (v < low || v > high) return failf("%s out of range (%d..%d): %s", what, low, high, value);
  return v;
}

// Splits at the first '@': "x@3" is fault x on scanner 3, plain "x" is unit 0, every scanner.
// "x@0" is refused, so 0 keeps that one meaning, and "x@" fails as an invalid number. Whether the
// name exists is checked in runCommand, which has the platform's list.
Result<faultChoice> faultOf(const std::string& text) {
  const size_t at = text.find('@');
  if (at == std::string::npos) return faultChoice{text, 0};
  if (at == 0) return fail("--fault needs a fault name (see tavo-ota faults)");
  Result<uint64_t> unit = bounded(text.substr(at + 1), "scanner", 1, maxScannersOnBench);
  if (!unit) return std::unexpected(unit.error());
  return faultChoice{text.substr(0, at), int(*unit)};
}

// The options of one verb, each checked on its own.
Status takeOption(cliArgs& a, const std::string& name, const std::string& value) {
  if (name == "--address") {
    Result<uint64_t> mac = parseMAC(value);
    if (!mac) return std::unexpected(mac.error());
    // Compared as numbers, so the same address written once with colons and once without still
    // counts as given twice.
    if (std::ranges::find(a.addresses, *mac) != a.addresses.end()) return failf("--address %s given twice", value);
    a.addresses.push_back(*mac);
  } else if (name == "--name") {
    if (value.empty()) return fail("--name needs a name");
    a.name = value;
  } else if (name == "--report") {
    if (value.empty()) return fail("--report needs a file name");
    a.report = value;
  } else if (name == "--report-dir") {
    if (value.empty()) return fail("--report-dir needs a folder");
    a.reportDir = value;
  } else if (name == "--tag") {
    if (value.empty() || value.size() > 200) return fail("--tag needs a text of 1 to 200 bytes");
    a.tag = value;
  } else if (name == "--expect-sha256") {
    // Stored in lower case whatever was typed. 64 hex digits are the 32 bytes of a SHA-256.
    std::string hex = asciiLower(value);
    if (hex.size() != 64 || hex.find_first_not_of("0123456789abcdef") != std::string::npos)
      return failf("--expect-sha256 needs 64 hex digits: %s", value);
    a.expectSha256 = hex;
  } else if (name == "--count") {
    // Starts at 1 because a count of 0 in cliArgs means that the option was not given; --wait and
    // --parallel below keep 0 free in the same way.
    Result<uint64_t> n = bounded(value, "count", 1, 1000);
    if (!n) return std::unexpected(n.error());
    a.count = int(*n);
  } else if (name == "--wait") {
    Result<uint64_t> n = bounded(value, "wait", 1, 24 * 3600);
    if (!n) return std::unexpected(n.error());
    a.waitSeconds = int(*n);
  } else if (name == "--parallel") {
    Result<uint64_t> n = bounded(value, "parallel", 1, maxParallel);
    if (!n) return std::unexpected(n.error());
    a.parallel = int(*n);
  } else if (name == "--fault") {
    // Walks the comma-separated list. "a,b@2" has length 5: the first round takes "a" and goes on
    // at 2, the second takes "b@2" and sets at to 6, which ends the loop. The <= matters for a
    // trailing comma: "a," gets a second round with an empty item, which is refused, as is an
    // empty value.
    for (size_t at = 0; at <= value.size();) {
      const size_t comma = std::min(value.find(',', at), value.size());
      const std::string fault = value.substr(at, comma - at);
      if (fault.empty()) return fail("--fault needs a fault name (see tavo-ota faults)");
      Result<faultChoice> f = faultOf(fault);
      if (!f) return std::unexpected(f.error());
      a.faults.push_back(*f);
      at = comma + 1;
    }
    // Marks the line as meant for the simulated world; runCommand refuses it when the platform is
    // a real one. Each option of that world has to set this.
    a.simulatedOptions = true;
  } else if (name == "--scanners") {
    Result<uint64_t> n = bounded(value, "scanners", 1, maxScannersOnBench);
    if (!n) return std::unexpected(n.error());
    a.scanners = int(*n);
    a.simulatedOptions = true;
  } else if (name == "--max-links") {
    Result<uint64_t> n = bounded(value, "max-links", 1, maxScannersOnBench);
    if (!n) return std::unexpected(n.error());
    a.maxLinks = int(*n);
    a.simulatedOptions = true;
  } else if (name == "--mtu") {
    // What an ATT link can have: 23 by default, 517 at most.
    Result<uint64_t> n = bounded(value, "mtu", 23, 517);
    if (!n) return std::unexpected(n.error());
    a.mtu = int(*n);
    a.simulatedOptions = true;
  } else if (name == "--latency") {
    Result<uint64_t> n = bounded(value, "latency", 0, 60000);
    if (!n) return std::unexpected(n.error());
    a.latencyMs = *n;
    a.simulatedOptions = true;
  } else if (name == "--seconds") {
    Result<uint64_t> n = bounded(value, "seconds", 1, 600);
    if (!n) return std::unexpected(n.error());
    a.seconds = int(*n);
  } else if (name == "--seed") {
    // Not bounded: any 64-bit value is a usable seed, 0 included.
    Result<uint64_t> n = number(value, "seed");
    if (!n) return std::unexpected(n.error());
    a.seed = *n;
  } else if (name == "--yes") {
    a.yes = true;
  } else if (name == "--force-mac") {
    a.forceMAC = true;
  } else if (name == "--verbose") {
    a.verbose = true;
  } else if (name == "--quiet") {
    a.quiet = true;
  } else if (name == "--strict") {
    a.strict = true;
  } else if (name == "--no-resume") {
    // The field is positive and the option negative, so giving the option clears a default of
    // true.
    a.resume = false;
  } else if (name == "--all") {
    a.all = true;
  } else if (name == "--real-time") {
    a.realTime = true;
    a.simulatedOptions = true;
  } else if (name == "--force") {
    a.force = true;
  } else if (name == "--overwrite") {
    a.overwrite = true;
  } else if (name == "--addresses") {
    if (value.empty()) return fail("--addresses needs a file name");
    a.addressList = value;
  } else if (name == "--name-prefix") {
    // As `scan` prints a row ("[OTA] TAVO S"), or the name itself.
    const std::string prefix = value.starts_with("[OTA] ") ? value.substr(6) : value;
    // Tested after the marker is cut off, so "[OTA] " alone is refused as empty and the length
    // counts the name without the marker.
    if (prefix.empty() || prefix.size() > 248) return fail("--name-prefix needs a text of 1 to 248 bytes");
    a.namePrefix = prefix;
  } else if (name == "--min-rssi") {
    // minRssi is an optional, not a number with a special value, because 0 dBm lies inside the
    // allowed range.
    Result<int> n = boundedSigned(value, "min-rssi", lowestRssi, highestRssi);
    if (!n) return std::unexpected(n.error());
    a.minRssi = *n;
  } else if (name == "--retry") {
    Result<uint64_t> n = bounded(value, "retry", 0, maxRetries);
    if (!n) return std::unexpected(n.error());
    a.retry = int(*n);
  } else if (name == "--log") {
    if (value.empty()) return fail("--log needs a file name");
    a.logFile = value;
  } else if (name == "--json") {
    a.json = true;
  } else if (name == "--skip-updated") {
    a.skipUpdated = true;
  } else if (name == "--dry-run") {
    a.dryRun = true;
  }
  return ok();
}

// What the options say together (`given`: whether an option was on the line).
Status checkTogether(const cliArgs& a, const std::function<bool(std::string_view)>& given) {
  // A list file counts as addressing although it may not have been read yet; the address vector
  // alone could still be empty here.
  const bool addressed = !a.addresses.empty() || !a.addressList.empty();
  // Counts the ways of choosing units, not the options: two --address, or --address with
  // --addresses, are one way. None at all is allowed.
  const int ways = int(addressed) + int(!a.name.empty()) + int(a.all) + int(a.count > 0);
  // Comes before the general test, which would refuse the pair too, so that this mistake gets the
  // more exact message.
  if (!a.name.empty() && addressed) return fail("update: --address and --name exclude each other");
  if (ways > 1) return fail("update: choose the units one way: --address, --name, --all or --count");
  if (a.waitSeconds > 0 && a.count == 0) return fail("update: --wait applies to --count");
  if (a.parallel > 0 && !a.station())
    return fail("update: --parallel applies to a station (--all, --count N or several --address)");
  // station() is true for an --addresses file whatever its length, so even a list of one unit
  // takes --report-dir and not --report.
  if (!a.report.empty() && a.station())
    return fail("update: --report names one unit's report; with several units use --report-dir DIR");
  if (!a.report.empty() && !a.reportDir.empty()) return fail("update: --report and --report-dir exclude each other");
  if (a.overwrite && a.report.empty()) return fail("update: --overwrite applies to --report");
  // Restricted to update because scan also takes --name-prefix and --min-rssi, and has no --all or
  // --count to go with them. The tests outside this block pass for the other verbs because the
  // fields they read keep their defaults there.
  if (a.verb == "update") {
    // Asks whether the option was on the line, because --retry 0 is valid and leaves the field at
    // its default.
    if (given("--retry") && !a.station())
      return fail("update: --retry applies to a station (--all, --count N, --addresses or several --address)");
    if (a.skipUpdated && !a.station())
      return fail("update: --skip-updated applies to a station (--all, --count N, --addresses or several --address)");
    if (a.skipUpdated && a.reportDir.empty())
      return fail("update: --skip-updated needs --report-dir DIR: the records there are its evidence");
    for (const char* f : {"--name-prefix", "--min-rssi"})
      if (given(f) && !a.all && a.count == 0) return failf("update: %s applies to --all and --count", f);
  }
  if (!a.logFile.empty() && !a.report.empty() && a.logFile == a.report)
    return fail("update: --log and --report name the same file");
  // Done here and not in faultOf because --scanners may follow --fault on the line. With the
  // default of one scanner, NAME@2 is refused; unit 0, every scanner, passes.
  for (const faultChoice& f : a.faults)
    if (f.unit > a.scanners)
      return failf("--fault %s@%d: there are %d scanners (--scanners)", f.name, f.unit, a.scanners);
  return ok();
}

}  // namespace

// Builds the address from the left, four bits a digit: "AA:BB:CC:DD:EE:FF" becomes 0xAABBCCDDEEFF.
// Exactly twelve digits are needed, and the all-zero address is refused.
Result<uint64_t> parseMAC(const std::string& text) {
  uint64_t v = 0;
  int digits = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A separator is skipped after a whole pair, but not before the first digit or after the last.
    // Elsewhere, as in "A:", it falls through, is no hex digit and is refused.
    if ((c == ':' || c == '-') && digits % 2 == 0 && digits > 0 && digits < 12) continue;
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    // A thirteenth digit is refused before the shift, so the value stays within 48 bits.
    if (d < 0 || digits == 12) return failf("invalid MAC: %s", text);
    v = v << 4 | uint64_t(d);
    ++digits;
  }
  if (digits != 12 || v == 0) return failf("invalid MAC: %s", text);
  return v;
}

// Works in two passes. The first sorts the words into positional ones and options; the second
// checks the options against the verb, which is known only then, so options may stand before the
// verb.
Result<cliArgs> parseCli(std::span<const std::string> args, bool readList) {
  cliArgs a;
  if (args.size() == 1 && args[0] == "--version") {
    a.verb = "version";
    return a;
  }
  std::vector<std::string> pos;
  // Kept in the order of the line, so that the first option that does not fit is the one reported.
  std::vector<std::pair<std::string, std::string>> given;  // option, value ("" for flags)
  bool options = true;                                     // until "--"
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (options && s == "--") {
      options = false;
      continue;
    }
    // A lone "-" and an empty word are positional, as is everything after "--".
    if (!options || s.size() < 2 || s[0] != '-') {
      pos.push_back(s);
      continue;
    }
    // --bluez takes its value after '=' and not from the next word, so it is handled ahead of the
    // tables: in "--bluez scan" the verb must not be taken for an adapter. substr(8) skips the
    // eight characters of "--bluez=".
    if (s == "--bluez" || s.starts_with("--bluez=")) {
      a.bluez = s == "--bluez" ? "hci0" : s.substr(8);
      std::vector<std::string> seen;
      for (size_t at = 0; at <= a.bluez.size();) {
        const size_t comma = std::min(a.bluez.find(',', at), a.bluez.size());
        const std::string one = a.bluez.substr(at, comma - at);
        // "hci" and one to three digits, so "hci0" and "hci12" pass while "hci" and "hci1234" do
        // not. "--bluez=" leaves one empty item, which fails here too.
        const bool adapter = one.size() > 3 && one.size() <= 6 && one.starts_with("hci") &&
                             one.find_first_not_of("0123456789", 3) == std::string::npos;
        if (!adapter) return failf("invalid Bluetooth adapter: %s (--bluez=hci0, or hci0,hci1,...)", one);
        if (std::ranges::find(seen, one) != seen.end()) return failf("--bluez: %s given twice", one);
        seen.push_back(one);
        at = comma + 1;
      }
      // Recorded although its value is already stored, so that the second pass checks it against
      // the verb like the others.
      given.emplace_back("--bluez", a.bluez);
      continue;
    }
    if (s == "--help" || s == "-h" || s == "--version")
      return failf("%s goes alone, first on the line: tavo-ota %s", s, s);
    const bool takesValue = std::ranges::any_of(valued, [&](const option& o) { return s == o.name; });
    const bool isFlag = std::ranges::any_of(flags, [&](const option& o) { return s == o.name; });
    if (!takesValue && !isFlag) return failf("unknown option: %s", s);
    // A value-taking option takes the next argument, whatever it looks like.
    if (takesValue && ++i == args.size()) return failf("%s needs a value", s);
    // These two append to lists. For the other options a second value would replace the first
    // without a word, hence the refusal.
    const bool repeatable = s == "--address" || s == "--fault";
    if (!repeatable && std::ranges::any_of(given, [&](const auto& g) { return g.first == s; }))
      return failf("%s given twice", s);
    // i was moved on to the value above, while s still refers to the option's own word.
    given.emplace_back(s, takesValue ? args[i] : std::string());
  }
  if (pos.empty()) return fail("no command");
  a.verb = pos[0];
  if (!isVerb(a.verb)) return failf("unknown command: %s", a.verb);
  // The count includes the verb: make-sample, OUT.bin and SIZE are three words, scan is one,
  // "checksum FIRMWARE.bin" two.
  const size_t want = a.verb == "make-sample" ? 3 : a.verb == "faults" || a.verb == "scan" ? 1 : 2;
  if (pos.size() != want) return failf("%s: wrong number of arguments", a.verb);
  if (want > 1) {
    a.file = pos[1];
    if (a.file.empty()) return failf("%s: the %s is empty", a.verb, a.verb == "barcodes" ? "folder" : "file name");
  }

  for (const auto& [name, value] : given) {
    // Set by one of the two loops below for each entry: the first pass refused names that are in
    // neither table, and --bluez has a row. So o can be used without a null test.
    const option* o = nullptr;
    for (const option& v : valued)
      if (name == v.name) o = &v;
    for (const option& f : flags)
      if (name == f.name) o = &f;
    // The null tests must come first, since comparing a std::string with a null pointer is
    // undefined.
    if (a.verb != o->verb && (!o->also || a.verb != o->also) && (!o->third || a.verb != o->third))
      return o->third  ? failf("%s: %s applies to %s, %s and %s only", a.verb, name, o->verb, o->also, o->third)
             : o->also ? failf("%s: %s applies to %s and %s only", a.verb, name, o->verb, o->also)
                       : failf("%s: %s applies to %s only", a.verb, name, o->verb);
    if (Status st = takeOption(a, name, value); !st) return std::unexpected(st.error());
  }
  const auto given_ = [&](std::string_view name) {
    return std::ranges::any_of(given, [&](const auto& g) { return g.first == name; });
  };
  // Runs once all the options are stored, so their order on the line makes no difference to these
  // rules.
  if (Status st = checkTogether(a, given_); !st) return std::unexpected(st.error());
  // Read once the options agree.
  if (readList)
    if (Status st = takeAddressList(a); !st) return std::unexpected(st.error());
  if (a.verb == "make-sample") {
    Result<uint64_t> n = number(pos[2], "size");
    if (!n) return std::unexpected(n.error());
    if (*n < 1) return fail("make-sample: the size must be at least 1 byte");
    // 1 << 30 is 1,073,741,824 bytes, and that size itself is still accepted. The limit matters
    // because sampleImage builds the whole image in memory.
    if (*n > (1ull << 30)) return failf("size too large: %s", pos[2]);
    a.size = *n;
  }
  return a;
}

// Call it once for a set of arguments: a second call would find the addresses the first one added
// and refuse them as given by --address. That is why runCommand parses with readList false and
// calls this itself.
Status takeAddressList(cliArgs& a) {
  if (a.addressList.empty()) return ok();
  Result<std::vector<uint64_t>> listed = readAddressList(a.addressList);
  if (!listed) return std::unexpected(listed.error());
  for (uint64_t mac : *listed) {
    if (std::ranges::find(a.addresses, mac) != a.addresses.end())
      return failf("--addresses %s: %s is given by --address too", a.addressList, device{.Address = mac}.MAC());
    a.addresses.push_back(mac);
  }
  return ok();
}

// Each round makes one 64-bit word and stores it as up to eight bytes. With the same seed, a
// shorter image is the beginning of a longer one.
std::vector<uint8_t> sampleImage(uint64_t size, uint64_t seed) {
  // splitmix64: the same bytes for the same size and seed on every platform.
  std::vector<uint8_t> v(static_cast<size_t>(size));
  uint64_t x = seed;
  for (size_t i = 0; i < v.size(); i += 8) {
    // Only the addition changes the state x; the mixing below works on the copy z. Unsigned
    // overflow wraps and is part of the method.
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // Shifting puts the lowest byte first whatever the machine's byte order. The second bound cuts
    // the last word: for a size of 10, the round at i = 8 writes two bytes.
    for (size_t k = 0; k < 8 && i + k < v.size(); ++k) v[i + k] = uint8_t(z >> (8 * k));
  }
  return v;
}

namespace {

// The steps go from refusals that need nothing to those that need the platform, the log and the
// list, and the command itself comes last. platform may be null: the verbs that need no Bluetooth
// still work then.
int runCommand(std::span<const std::string> args, cliIO io, cliPlatform* platform) {
  // Asking for help is not a usage error: the usage goes to standard output, exit status 0. Only
  // alone, first: anywhere else on an update's line it could end a script's run with 0 and
  // nothing sent.
  if (args.size() == 1 && (args[0] == "help" || args[0] == "--help" || args[0] == "-h")) {
    io.out << cliUsage;
    io.out.flush();
    return io.out ? exitUpdated : outputFailed(io);
  }
  // The list is left unread here, since neither the feed nor the log exists yet to record a
  // refusal.
  Result<cliArgs> a = parseCli(args, false);
  const std::vector<cliFault> faults = platform ? platform->faults() : std::vector<cliFault>{};
  if (a && !a->bluez.empty() && (!platform || !platform->onBlueZ()))
    a = fail("--bluez applies to tavo-ota on Linux only");
  if (a && a->simulatedOptions && (!platform || !platform->simulated()))
    a = fail("--fault, --scanners, --max-links, --mtu, --latency and --real-time apply to the simulated world only");
  // a is tested before each round because a refusal replaces the arguments that the loop reads. So
  // the first unknown name ends it.
  for (size_t i = 0; a && i < a->faults.size(); ++i)
    if (std::ranges::none_of(faults, [&](const cliFault& f) { return f.name == a->faults[i].name; }))
      a = failf("unknown fault: %s (see tavo-ota faults)", a->faults[i].name);
  // Refusals up to this point are text on standard error only; from the feed's creation on, a
  // refused log or list is also written as a run.
  if (!a) return usageError(io, a.error().text);
  if (a->verb == "version") {
    io.out << "tavo-ota " << TAVO_VERSION << "\n";
    io.out.flush();
    return io.out ? exitUpdated : outputFailed(io);
  }
  // The run's lines beside its reports: JSON Lines on standard output (--json), its log (--log).
  const std::string runID = newRunID();
  // With --json the records share standard output with nothing else from here; without it the feed
  // gets no stream.
  runFeed feed(a->json ? &io.out : nullptr);
  if (!a->logFile.empty()) {
    if (Status s = feed.openLog(a->logFile, {a->file, a->addressList, a->report}); !s) {
      usageError(io, s.error().text);
      feed.runStart(*a, runID, "");
      feed.runEnd({.exitStatus = exitUsage, .error = s.error().text});
      return exitUsage;
    }
  }
  // After the log is opened, so that a refused list is recorded there too, and before any verb
  // uses the addresses.
  if (Status s = takeAddressList(*a); !s) {
    usageError(io, s.error().text);
    feed.runStart(*a, runID, "");
    feed.runEnd({.exitStatus = exitUsage, .error = s.error().text});
    return exitUsage;
  }
  // These verbs come ahead of the platform test below because they work on files and lists alone.
  if (a->verb == "checksum") return checksumOf(*a, io, feed, runID);
  if (a->verb == "barcodes") return exportArt(*a, io);
  if (a->verb == "faults") {
    // True without a platform as well as with one that offers no faults.
    if (faults.empty()) {
      io.err << "tavo-ota: this build runs on Windows' own Bluetooth and injects no faults\n";
      return exitUsage;
    }
    return listFaults(io, faults);
  }
  if (a->verb == "make-sample") return makeSample(*a, io);
  if (!platform) {
    io.err << "tavo-ota: " << a->verb << " needs Bluetooth, which this build has not\n";
    return exitUsage;
  }
  if (a->verb == "scan") return scanCommand(*a, io, *platform, feed, runID);
  // One --address or --name goes to updateCommand; two addresses, a list file, --all or --count go
  // to stationCommand.
  if (a->station()) return stationCommand(*a, io, *platform, feed, runID);
  return updateCommand(*a, io, *platform, feed, runID);
}

}  // namespace

// Kept apart from runCommand so that each of its many returns passes the signal below. By then its
// locals, the feed among them, have been destroyed.
int runCli(std::span<const std::string> args, cliIO io, cliPlatform* platform) {
  const int status = runCommand(args, io, platform);
  // Every record of the run is written: a handler that holds the process for them may let it go.
  if (io.signals) io.signals->settled.store(true);
  return status;
}

// Returns the status so that a caller can refuse and return in one statement.
int usageError(cliIO io, const std::string& text) {
  io.err << "tavo-ota: " << text << "\nsee tavo-ota --help\n";
  return exitUsage;
}

// Prefers the text of the error's cause and falls back to the error's own text where there is
// none.
std::string fileRefusal(const std::string& path, const Error& e) {
  // The window's sentence says what a good file is; the command line says what is wrong with this one.
  return e.cause ? path + ": " + e.cause->text : path + ": " + e.text;
}

}  // namespace tavo
