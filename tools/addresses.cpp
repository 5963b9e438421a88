#include "addresses.h"

#include <filesystem>
#include <fstream>
#include <map>

#include "base/format.h"
#include "base/reason.h"
#include "cli.h"

namespace tavo {
namespace {

// A line as the refusal shows it: short, whatever the file held.
std::string shown(std::string_view line) {
  constexpr size_t most = 40;
  return line.size() <= most ? std::string(line) : std::string(line.substr(0, most)) + "...";
}

std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

Result<std::vector<uint64_t>> parseAddressList(std::string_view text, const std::string& name) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a BOM, as Windows' editors write
  std::vector<uint64_t> out;
  std::map<uint64_t, int> lineOf;
  std::vector<std::string> faults;
  int faultCount = 0;
  const auto fault = [&](std::string what) {
    if (faults.size() < 5) faults.push_back(std::move(what));
    ++faultCount;
  };
  int n = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t nl = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, nl - at);
    at = nl + 1;
    ++n;
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    line = trimmed(line);
    if (line.empty()) continue;
    Result<uint64_t> mac = parseMAC(std::string(line));
    if (!mac) {
      fault(fmt("line %d: invalid MAC: %s", n, shown(line)));
      continue;
    }
    if (auto [first, fresh] = lineOf.try_emplace(*mac, n); !fresh) {
      fault(fmt("line %d: %s given twice (line %d)", n, shown(line), first->second));
      continue;
    }
    out.push_back(*mac);
  }
  if (faultCount > 0) {
    std::string all;
    for (const std::string& f : faults) all += (all.empty() ? "" : "; ") + f;
    if (faultCount > int(faults.size())) all += fmt("; and %d more", faultCount - int(faults.size()));
    return failf(errc::invalidInput, "--addresses %s: %s", name, all);
  }
  if (out.empty()) return failf(errc::invalidInput, "--addresses %s lists no address", name);
  if (out.size() > addressListMost)
    return failf(errc::invalidInput, "--addresses %s lists %d addresses, more than %d", name, out.size(),
                 addressListMost);
  return out;
}

Result<std::vector<uint64_t>> readAddressList(const std::string& path) {
  const std::filesystem::path p(std::u8string(path.begin(), path.end()));
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(p, ec);
  if (!std::filesystem::exists(st))
    return failf(errc::io, "--addresses %s: %s", path, ec ? reasonText(ec) : std::string("not found"));
  if (std::filesystem::is_directory(st)) return failf(errc::invalidInput, "--addresses %s is a folder", path);
  std::ifstream f(p, std::ios::binary);
  if (!f) return failf(errc::io, "--addresses %s cannot be read", path);
  std::string text(addressListLimit + 1, '\0');
  f.read(text.data(), std::streamsize(text.size()));
  if (f.bad()) return failf(errc::io, "--addresses %s cannot be read", path);
  text.resize(size_t(f.gcount()));
  if (text.size() > addressListLimit)
    return failf(errc::invalidInput, "--addresses %s is larger than %d bytes", path, addressListLimit);
  return parseAddressList(text, path);
}

std::optional<leftOut> filtered(const unitFilter& f, const device& d) {
  if (!f.namePrefix.empty() && !d.Name.starts_with(f.namePrefix))
    return leftOut{"name-prefix", fmt("its name %s does not begin with --name-prefix %s",
                                      d.Name.empty() ? std::string("(none)") : d.Name, f.namePrefix)};
  if (f.minRssi && d.RSSI == rssiUnknown)
    return leftOut{"min-rssi", fmt("no signal was measured of it (--min-rssi %d)", *f.minRssi)};
  if (f.minRssi && d.RSSI < *f.minRssi)
    return leftOut{"min-rssi", fmt("its signal %d dBm is below --min-rssi %d", d.RSSI, *f.minRssi)};
  return std::nullopt;
}

}  // namespace tavo
