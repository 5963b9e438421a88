#include "report.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/format.h"

namespace tavo {
namespace {

// A JSON string: UTF-8 passes through; quotes, backslashes and control characters are escaped.
std::string jsonText(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) out += fmt("\\u%04X", unsigned(c));
        else out += char(c);
    }
  }
  return out + "\"";
}

std::string number(double v) { return fmt("%.3f", v); }
double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

std::string reportJSON(const runReport& r) {
  std::string o = "{\n";
  o += "  \"tool\": \"tavo-ota\",\n";
  o += "  \"version\": \"1.1.6\",\n";
  o += "  \"file\": {\"path\": " + jsonText(r.file) + fmt(", \"size\": %d", r.size) +
       ", \"sha256\": " + jsonText(r.sha256) + ", \"rebootChecksum\": " + jsonText(fmt("0x%08X", r.rebootChecksum)) +
       "},\n";
  o += "  \"target\": ";
  if (r.targetMAC.empty()) o += "null,\n";
  else
    o += "{\"name\": " + jsonText(r.targetName) + ", \"mac\": " + jsonText(r.targetMAC) +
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
  o += "  \"error\": " + (r.error.empty() ? std::string("null") : jsonText(r.error)) + ",\n";
  o += fmt("  \"flashTouched\": %t,\n", r.flashTouched);
  o += fmt("  \"watchdogAlarm\": %t,\n", r.alarm);
  o += "  \"log\": [";
  for (size_t i = 0; i < r.log.size(); ++i) o += std::string(i ? ",\n          " : "\n          ") + jsonText(r.log[i]);
  o += "]\n}\n";
  return o;
}

Status writeReport(const std::string& path, const runReport& r) {
  namespace fs = std::filesystem;
  const fs::path target(std::u8string(path.begin(), path.end()));
  fs::path temp = target;
  temp += ".partial";
  const std::string text = reportJSON(r);
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    if (!f) return failf("cannot write %s: %s", path, std::strerror(errno));
    f.write(text.data(), std::streamsize(text.size()));
    f.close();
    if (!f) {
      std::error_code ec;
      fs::remove(temp, ec);
      return failf("cannot write %s", path);
    }
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    const std::string why = ec.message();
    fs::remove(temp, ec);
    return failf("cannot write %s: %s", path, why);
  }
  return ok();
}

}  // namespace tavo
