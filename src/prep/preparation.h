#pragma once
// Progress of the preparation workflow on page 1: scanner confirmed, version recorded, SX0F
// scanned, Windows pairing removed, SX00 scanned. Each step holds only on top of the previous
// ones; every writer below keeps that order.

#include <string>
#include <string_view>

namespace tavo {

struct preparation {
  bool paired = false;    // step 1 done: a scanner is confirmed
  std::string targetID;   // Windows device ID of the confirmed scanner
  std::string version;    // trimmed module version from the SX32 answer; empty = not recorded
  bool closed = false;    // the operator confirmed SX0F (scanner's Bluetooth connection closed)
  bool unpaired = false;  // Windows confirmed that the pairing of targetID was removed
  bool hid = false;       // the operator confirmed SX00 (scanner now a Bluetooth keyboard)

  // The barcode shown in the lower area and the job of the advance button: "SX0F", "SX00" or "".
  std::string nextCode() const;
  bool ready() const;

  bool confirmPair(std::string_view id);
  bool record(std::string_view text);
  void edit(std::string_view text);
  bool confirmClose();
  // Windows confirmed the unpair of targetID; only after SX0F.
  bool confirmUnpaired();
  bool confirmHID();
  bool retryHID();

  friend bool operator==(const preparation&, const preparation&) = default;

 private:
  bool hasVersion() const { return paired && !targetID.empty() && !version.empty(); }
  void dropVersion();
};

// A version the scanner may have typed: non-empty after trimming, printable ASCII only, and not
// one of the command names SX32/SX0F/SX00 echoed back.
bool validVersion(std::string_view text);

// True when the text (trimmed) has a character outside printable ASCII; invalid UTF-8 counts.
bool hasNonLatin(std::string_view text);

// The version card's status line for the field's current text.
std::string versionStatusText(const preparation& p, std::string_view fieldText);

}  // namespace tavo
