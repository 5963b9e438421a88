// The operator's choice of the OTA target: a row of the BLE list by index, by its label, or a MAC
// typed into the list's edit field in any form.

#include "ble/target.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavo;
  FuzzedDataProvider in(data, size);
  std::vector<device> rows(in.ConsumeIntegralInRange<size_t>(0, 4));
  for (auto& d : rows) {
    d.Address = in.ConsumeIntegralInRange<uint64_t>(0, (1ull << 48) - 1);
    if (in.ConsumeBool()) d.Address &= 0xFF;  // small addresses collide with short typed MACs
    d.Name = in.ConsumeRandomLengthString(24);
    d.RSSI = in.ConsumeIntegral<int16_t>();
    d.OTA = in.ConsumeBool();
    d.AddressType = in.ConsumeIntegralInRange<int32_t>(0, 2);
    d.Remembered = in.ConsumeBool();
  }
  const int index = in.ConsumeIntegralInRange<int>(-2, 5);
  std::string text;
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      if (!rows.empty()) text = " " + rows[in.ConsumeIntegralInRange<size_t>(0, rows.size() - 1)].Label() + "\t";
      break;
    case 1:
      if (!rows.empty()) text = rows[in.ConsumeIntegralInRange<size_t>(0, rows.size() - 1)].MAC();
      break;
    default: break;
  }
  text += in.ConsumeRemainingBytesAsString();

  auto r = resolveBLEDevice(rows, index, text);
  if (index >= 0 && size_t(index) < rows.size()) {
    FUZZ_CHECK(r && *r == rows[size_t(index)]);
    return 0;
  }
  const std::string_view t = trimSpace(text);
  for (const auto& d : rows) {
    if (d.Label() == t) {
      FUZZ_CHECK(r && *r == d);
      return 0;
    }
  }
  std::string digits;
  for (char c : t)
    if (c != ':' && c != '-' && c != ' ') digits += c;
  if (codePointCount(digits) != 12) {
    FUZZ_CHECK(!r && r.error().text == "выберите BLE-устройство или введите MAC из 12 hex-цифр");
    return 0;
  }
  uint64_t address = 0;
  bool hex = digits.size() == 12;
  for (char c : digits) {
    const int v = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
    if (v < 0) hex = false;
    address = address << 4 | uint64_t(v & 0xF);
  }
  if (!hex || address == 0) {
    FUZZ_CHECK(!r && r.error().text == "некорректный MAC");
    return 0;
  }
  FUZZ_CHECK(r && r->Address == address);
  for (const auto& d : rows) {
    if (d.Address == address) {
      FUZZ_CHECK(*r == d);
      return 0;
    }
  }
  FUZZ_CHECK((*r == device{address, "", 0, false, addressUnspecified, false}));
  FUZZ_CHECK(r->MAC().size() == 17);
  return 0;
}
