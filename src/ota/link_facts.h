#pragma once
// What a link to the module says of itself, as values: its ATT MTU and the payload that follows
// from it, its connection parameters, the name the platform knows the device by. The link reports
// them as they become known or change; the log's lines are made from them where they are shown
// (update/texts.h), and reports and progress read the values, never the lines.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

namespace tavo {

// Which platform's link said it (the log names the platform's own call).
enum class linkSource : uint8_t { winrt, bluez };

struct linkMTU {
  int mtu = 0;
  int writeLimit = 0;  // the longest GATT write: mtu - 3
  int payload = 0;     // image bytes a data frame carries
  linkSource source = linkSource::winrt;
  friend bool operator==(const linkMTU&, const linkMTU&) = default;
};

// The connection's parameters as the platform reports them (Windows 11; none on Windows 10).
struct linkParameters {
  double intervalMs = 0;
  int latency = 0;
  int timeoutMs = 0;
  std::string phyTx, phyRx;  // "1M", "2M", "Coded" or "?"
  std::string phyError;      // why the PHY could not be read ("" when it was)
  bool changed = false;      // a change the platform reported, not the reading at the open
  linkSource source = linkSource::winrt;
  friend bool operator==(const linkParameters&, const linkParameters&) = default;
};

struct linkName {
  std::string name;
  linkSource source = linkSource::winrt;
  friend bool operator==(const linkName&, const linkName&) = default;
};

using linkFact = std::variant<linkMTU, linkParameters, linkName>;
using linkFactSink = std::function<void(const linkFact&)>;

}  // namespace tavo
