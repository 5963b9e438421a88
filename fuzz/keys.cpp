// The scanner's key strokes as Windows queues them for the version field: any message, key
// position, extended flag and key states. Whatever arrives, the field receives only printable
// US characters, nothing is decided for messages not meant for the field, and the characters it
// receives make a text that validVersion judges like any other.

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "check.h"
#include "prep/keyboard.h"
#include "prep/preparation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavo;
  FuzzedDataProvider in(data, size);
  std::string typed;
  while (in.remaining_bytes() > 0) {
    const bool active = in.ConsumeIntegralInRange<int>(0, 7) != 0;
    const uint32_t message = in.ConsumeBool()   ? kWMKeyDown
                             : in.ConsumeBool() ? kWMChar
                                                : in.ConsumeIntegral<uint32_t>();
    const auto wParam = uintptr_t(in.ConsumeIntegral<uint16_t>());
    const auto lParam = intptr_t(in.ConsumeIntegral<uint32_t>());
    const uint8_t states = in.ConsumeIntegral<uint8_t>();
    auto keyState = [states](int key) -> int16_t {
      const int bit = key == vk::Shift ? 0 : key == vk::Capital ? 1 : key == vk::Control ? 2 : key == vk::Menu ? 3 : 4;
      const bool on = states >> bit & 1;
      return key == vk::Capital ? int16_t(on ? 1 : 0) : int16_t(on ? 0x8000 : 0);
    };
    const versionKeyAction a = decideVersionKey(active, message, wParam, lParam, keyState);
    if (!active) FUZZ_CHECK(!a.consumed && !a.ch);
    if (a.ch) {
      FUZZ_CHECK(a.consumed && *a.ch >= 0x20 && *a.ch <= 0x7E);
      typed += *a.ch;
    }
    const auto c = usPhysicalChar(uint8_t(lParam >> 16), (lParam >> 24) & 1, states & 1, states & 2, uint32_t(wParam));
    if (c) FUZZ_CHECK(*c >= 0x20 && *c <= 0x7E);
  }
  (void)validVersion(typed);
  return 0;
}
