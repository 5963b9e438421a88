#pragma once
// Which units a station takes: a list of addresses from a file (--addresses), and the filters of
// the units a search finds (--name-prefix, --min-rssi).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "ble/device.h"

namespace tavo {

// A list file is read whole, and no larger than this: a thousand addresses with their comments.
inline constexpr uint64_t addressListLimit = 1 << 20;
inline constexpr size_t addressListMost = 1000;

// One MAC a line (any form --address takes); `#` begins a comment; blank lines are ignored. A
// malformed line or an address given twice refuses the list, with the line numbers of each fault
// (the first few), `name` naming the file.
Result<std::vector<uint64_t>> parseAddressList(std::string_view text, const std::string& name);
// The same, read from a file (a FIFO too: `--addresses <(...)`).
Result<std::vector<uint64_t>> readAddressList(const std::string& path);

struct unitFilter {
  std::string namePrefix;      // the advertised name begins with it ("" any)
  std::optional<int> minRssi;  // dBm: the latest advertisement at least this strong
  bool any() const { return !namePrefix.empty() || minRssi.has_value(); }
};

// Why a filter leaves a unit out.
struct leftOut {
  std::string_view token;  // "name-prefix" or "min-rssi"
  std::string text;        // for the operator
};
// Nothing when the unit passes. A unit whose signal no advertisement measured does not pass a
// --min-rssi: nothing shows it strong enough.
std::optional<leftOut> filtered(const unitFilter& f, const device& d);

}  // namespace tavo
