// The version field: whatever the scanner types (or the operator pastes) is judged by
// validVersion and kept by record only when it is a printable ASCII answer that is not an echoed
// command; a recorded version is always the trimmed text.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>

#include "base/text.h"
#include "check.h"
#include "prep/preparation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavo;
  FuzzedDataProvider in(data, size);
  preparation p;
  p.paired = in.ConsumeBool() || in.remaining_bytes() == 0;
  p.targetID = in.ConsumeBool() ? "" : "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-aa:bb:cc:dd:ee:ff";
  p.version = in.ConsumeBool() ? "V1.0" : "";
  p.closed = !p.version.empty() && in.ConsumeIntegralInRange<int>(0, 3) == 0;
  const std::string text = in.ConsumeRemainingBytesAsString();

  const std::string_view t = trimSpace(text);
  std::string lower = asciiLower(t);
  bool printable = !t.empty();
  for (char c : t) printable = printable && c >= 0x20 && c <= 0x7E;
  const bool valid = printable && lower != "sx32" && lower != "sx0f" && lower != "sx00";
  FUZZ_CHECK(validVersion(text) == valid);
  FUZZ_CHECK(hasNonLatin(text) ==
             (!t.empty() && !std::all_of(t.begin(), t.end(), [](char c) { return c >= 0x20 && c <= 0x7E; })));
  (void)versionStatusText(p, text);

  const preparation before = p;
  const bool kept = p.record(text);
  if (before.closed) {
    FUZZ_CHECK(!kept && p == before);
    return 0;
  }
  FUZZ_CHECK(kept == (before.paired && !before.targetID.empty() && valid));
  FUZZ_CHECK(p.version == (kept ? std::string(t) : std::string()));
  FUZZ_CHECK(!p.closed && !p.unpaired && !p.hid);
  p.edit(text);
  FUZZ_CHECK(p.version == (kept ? std::string(t) : std::string()));
  return 0;
}
