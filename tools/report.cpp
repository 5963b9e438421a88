#include "report.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/format.h"
#include "base/reason.h"
#include "tavo_version.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

fs::path pathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

// The length of the valid UTF-8 sequence at s[i], or 0 when there is none.
size_t utf8Sequence(std::string_view s, size_t i) {
  const auto c = [&](size_t k) { return i + k < s.size() ? uint8_t(s[i + k]) : uint8_t(0); };
  const auto cont = [&](size_t k) { return (c(k) & 0xC0) == 0x80; };
  const uint8_t b = c(0);
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (b == 0xE0 && c(1) < 0xA0) return 0;  // overlong
    if (b == 0xED && c(1) > 0x9F) return 0;  // a surrogate
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (b == 0xF0 && c(1) < 0x90) return 0;  // overlong
    if (b == 0xF4 && c(1) > 0x8F) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}

std::string number(double v) { return fmt("%.3f", v); }
double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }
std::string orNull(const std::string& s) { return s.empty() ? std::string("null") : jsonText(s); }

std::string imageJSON(const imageFacts& f) {
  return "{\"path\": " + jsonText(f.path) + ", \"absolutePath\": " + jsonText(f.absolutePath) +
         fmt(", \"size\": %d", f.size) + ", \"sha256\": " + jsonText(f.sha256) +
         ", \"rebootChecksum\": " + jsonText(fmt("0x%08X", f.rebootChecksum)) + "}";
}

}  // namespace

std::string jsonText(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    const size_t n = utf8Sequence(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      ++i;
      continue;
    }
    const unsigned char c = uint8_t(s[i]);
    if (n > 1) {
      out.append(s.substr(i, n));
    } else {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20 || c == 0x7F) out += fmt("\\u%04X", unsigned(c));
          else out += char(c);
      }
    }
    i += n;
  }
  return out + "\"";
}

// The fields a unit's report and a station's summary open with.
std::string headJSON(const imageFacts& file, const std::string& start, const std::string& end, const std::string& host,
                     const std::string& tag) {
  std::string o = "{\n";
  o += "  \"tool\": \"tavo-ota\",\n";
  o += "  \"version\": " + jsonText(TAVO_VERSION) + ",\n";
  o += "  \"file\": " + imageJSON(file) + ",\n";
  o += "  \"start\": " + orNull(start) + ",\n";
  o += "  \"end\": " + orNull(end) + ",\n";
  o += "  \"host\": " + orNull(host) + ",\n";
  o += "  \"tag\": " + orNull(tag) + ",\n";
  return o;
}

std::string reportJSON(const runReport& r) {
  std::string o = headJSON(r.file, r.start, r.end, r.host, r.tag);
  o += "  \"target\": ";
  if (r.targetMAC.empty()) o += "null,\n";
  else
    o += "{\"name\": " + orNull(r.targetName) + ", \"mac\": " + jsonText(r.targetMAC) +
         ", \"addressType\": " + jsonText(r.addressType) + "},\n";
  o += "  \"link\": ";
  if (r.mtu == 0) o += "null,\n";
  else o += fmt("{\"mtu\": %d, \"payload\": %d},\n", r.mtu, r.payload);
  o += "  \"connection\": ";
  if (!r.connection) o += "null,\n";
  else
    o += fmt("{\"intervalMs\": %.2f, \"latency\": %d, \"timeoutMs\": %d, \"phy\": ", r.connection->intervalMs,
             r.connection->latency, r.connection->timeoutMs) +
         jsonText(r.connection->phy) + "},\n";
  o += fmt("  \"attempts\": %d,\n", r.attempts);
  o += fmt("  \"resumes\": %d,\n", r.resumes);
  o += "  \"stages\": [";
  for (size_t i = 0; i < r.stages.size(); ++i) {
    const stageTime& s = r.stages[i];
    o += std::string(i ? ",\n             " : "") + "{\"stage\": " + jsonText(s.name) +
         ", \"start\": " + number(seconds(s.start - r.origin)) + ", \"seconds\": " + number(seconds(s.end - s.start)) +
         "}";
  }
  o += "],\n";
  o += "  \"writeBytesPerSecond\": " + (r.writeRate ? number(*r.writeRate) : std::string("null")) + ",\n";
  o += "  \"outcome\": " + jsonText(r.outcome) + ",\n";
  o += fmt("  \"exitStatus\": %d,\n", r.exitStatus);
  o += "  \"error\": " + orNull(r.error) + ",\n";
  o += fmt("  \"flashTouched\": %t,\n", r.flashTouched);
  o += fmt("  \"watchdogAlarm\": %t,\n", r.alarm);
  o += fmt("  \"interrupted\": %t,\n", r.interrupted);
  o += "  \"rebootConfirmed\": " +
       (r.rebootConfirmed ? std::string(*r.rebootConfirmed ? "true" : "false") : std::string("null")) + ",\n";
  o += fmt("  \"cleanupHung\": %t,\n", r.cleanupHung);
  o += "  \"leaks\": " + orNull(r.leaks) + ",\n";
  o += "  \"log\": [";
  for (size_t i = 0; i < r.log.size(); ++i) o += std::string(i ? ",\n          " : "\n          ") + jsonText(r.log[i]);
  o += "]\n}\n";
  return o;
}

std::string summaryJSON(const stationSummary& s) {
  std::string o = headJSON(s.file, s.start, s.end, s.host, s.tag);
  o += fmt("  \"parallel\": %d,\n", s.parallel);
  o += fmt("  \"countReached\": %t,\n", s.countReached);
  o += fmt("  \"exitStatus\": %d,\n", s.exitStatus);
  o += "  \"units\": [";
  for (size_t i = 0; i < s.units.size(); ++i) {
    const unitSummary& u = s.units[i];
    o += std::string(i ? ",\n            " : "\n            ") + "{\"mac\": " + jsonText(u.mac) +
         ", \"outcome\": " + jsonText(u.outcome) + fmt(", \"exitStatus\": %d", u.exitStatus) +
         ", \"seconds\": " + number(u.seconds) +
         ", \"writeBytesPerSecond\": " + (u.writeRate ? number(*u.writeRate) : std::string("null")) +
         ", \"error\": " + orNull(u.error) + "}";
  }
  o += "]\n}\n";
  return o;
}

Status writeReport(const std::string& path, const std::string& text) {
  const fs::path target = pathOf(path);
  fs::path temp = target;
  temp += ".partial";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    if (!f) return failf(errc::io, "cannot write %s: %s", path, std::strerror(errno));
    f.write(text.data(), std::streamsize(text.size()));
    f.close();
    if (!f) {
      std::error_code ec;
      fs::remove(temp, ec);
      return failf(errc::io, "cannot write %s", path);
    }
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    const std::string why = reasonText(ec);
    fs::remove(temp, ec);
    return failf(errc::io, "cannot write %s: %s", path, why);
  }
  return ok();
}

Status checkReportPath(const std::string& path, const std::string& image) {
  const fs::path report = pathOf(path), bin = pathOf(image);
  std::error_code ec;
  if (fs::equivalent(report, bin, ec) || fs::weakly_canonical(report, ec) == fs::weakly_canonical(bin, ec))
    return failf(errc::invalidInput, "--report %s names the firmware image", path);
  const fs::file_status st = fs::status(report, ec);
  if (fs::is_directory(st)) return failf(errc::invalidInput, "--report %s is a folder", path);
  // A probe of the place the report goes: the temporary file it is written to first.
  fs::path probe = report;
  probe += ".partial";
  {
    std::ofstream f(probe, std::ios::binary | std::ios::app);
    if (!f) return failf(errc::io, "--report %s cannot be written: %s", path, std::strerror(errno));
  }
  fs::remove(probe, ec);
  return ok();
}

Status checkReportDir(const std::string& dir) {
  const fs::path p = pathOf(dir);
  std::error_code ec;
  fs::create_directories(p, ec);
  if (!fs::is_directory(p, ec)) return failf(errc::invalidInput, "--report-dir %s is no folder", dir);
  const fs::path probe = p / ".tavo-ota-probe";
  {
    std::ofstream f(probe, std::ios::binary | std::ios::trunc);
    if (!f) return failf(errc::io, "--report-dir %s cannot be written: %s", dir, std::strerror(errno));
  }
  fs::remove(probe, ec);
  return ok();
}

}  // namespace tavo
