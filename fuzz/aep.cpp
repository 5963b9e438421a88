// What the Configuration Manager hands back: the list of BTHLE device-node IDs (any length,
// any contents, lists that grow between the two calls, failing calls) and each node's AepId
// property buffer (any type, any reported size, any bytes). Nothing may read outside the
// buffers, and a property is taken only as an even-sized string of 2 to 8192 bytes.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/format.h"
#include "base/text.h"
#include "check.h"
#include "pairing/pnp.h"
#include "sim/rt/env.h"
#include "sim/rt/runtime.h"

namespace {
using namespace tavo;

CONFIGRET anyResult(FuzzedDataProvider& in) {
  return in.ConsumeIntegralInRange<int>(0, 7) == 0 ? in.ConsumeIntegralInRange<CONFIGRET>(1, 0x40) : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static sim::simEnv env(sim::simEnv::noClock);
  FuzzedDataProvider in(data, size);
  const bool listing = in.ConsumeBool();

  if (listing) {
    int calls = 0;
    sim::cmHooks h;
    h.listSize = [&](uint32_t* length, const char16_t*, uint32_t) -> CONFIGRET {
      if (in.ConsumeIntegralInRange<int>(0, 7) == 0) return in.ConsumeIntegralInRange<CONFIGRET>(1, 0x40);
      if (!in.ConsumeBool())
        *length = in.ConsumeIntegralInRange<int>(0, 9) == 0 ? in.ConsumeIntegral<uint32_t>()
                                                            : in.ConsumeIntegralInRange<uint32_t>(0, 600);
      return 0;
    };
    h.list = [&](const char16_t* filter, char16_t* buffer, uint32_t length, uint32_t) -> CONFIGRET {
      ++calls;
      FUZZ_CHECK(filter && std::u16string_view(filter) == u"BTHLE");
      const int what = in.ConsumeIntegralInRange<int>(0, 9);
      if (what == 0) return 0x1A;  // the list grew
      if (what == 1) return in.ConsumeIntegralInRange<CONFIGRET>(1, 0x40);
      const std::string bytes = in.ConsumeBytesAsString(size_t(length) * 2);
      std::memcpy(buffer, bytes.data(), bytes.size() / 2 * 2);
      return 0;
    };
    sim::setCMHooks(h);
    auto nodes = bthleNodes("BTHLE");
    FUZZ_CHECK(calls <= 3);
    if (nodes) {
      for (const auto& n : *nodes) FUZZ_CHECK(!n.empty() && n.find('\0') == std::string::npos);
    } else {
      const std::string& t = nodes.error().text;
      FUZZ_CHECK(t.starts_with("CM_Get_Device_ID_List_SizeW: CR=0x") ||
                 t.starts_with("CM_Get_Device_ID_ListW: CR=0x") || t.starts_with("unexpected device list size ") ||
                 t == "PnP inventory changed repeatedly");
    }
  } else {
    const CONFIGRET locate = anyResult(in);
    const CONFIGRET property = anyResult(in);
    const uint32_t type = in.ConsumeBool() ? 0x12 : in.ConsumeIntegral<uint32_t>();
    const bool lies = in.ConsumeIntegralInRange<int>(0, 3) == 0;
    const uint32_t claimed = in.ConsumeIntegralInRange<uint32_t>(0, 9000);
    const std::string value = in.ConsumeRemainingBytesAsString();
    uint32_t reported = 0;
    sim::cmHooks h;
    h.locate = [&](DEVINST* node, const char16_t*, uint32_t) -> CONFIGRET {
      *node = 7;
      return locate;
    };
    h.property = [&](DEVINST node, const devPropKey*, uint32_t* t, uint8_t* buffer, uint32_t* sz,
                     uint32_t) -> CONFIGRET {
      FUZZ_CHECK(node == 7 && *sz == 8192);
      *t = type;
      std::memcpy(buffer, value.data(), std::min<size_t>(value.size(), *sz));
      reported = lies ? claimed : uint32_t(std::min<size_t>(value.size(), *sz));
      *sz = reported;
      return property;
    };
    sim::setCMHooks(h);
    auto aep = nodeAepID("BTHLE\\DEV_AABBCCDDEEFF\\7&1");
    if (locate) {
      FUZZ_CHECK(!aep && aep.error().text == fmt("CM_Locate_DevNodeW: CR=0x%X", locate));
    } else if (property) {
      FUZZ_CHECK(!aep && aep.error().text == fmt("CM_Get_DevNode_PropertyW(AepId): CR=0x%X", property));
    } else if (type != 0x12 || reported % 2 || reported < 2 || reported > 8192) {
      FUZZ_CHECK(!aep && aep.error().text == fmt("AepId invalid property type/size: 0x%X/%d", type, reported));
    } else {
      FUZZ_CHECK(aep.has_value());
      std::string stored(8192, '\0');  // what the call left in the program's buffer
      std::memcpy(stored.data(), value.data(), std::min<size_t>(value.size(), stored.size()));
      std::u16string units(reported / 2, u'\0');
      std::memcpy(units.data(), stored.data(), reported);
      units.resize(std::find(units.begin(), units.end(), u'\0') - units.begin());
      FUZZ_CHECK(*aep == toUtf8(units));
    }
  }
  sim::resetRuntime();
  return 0;
}
