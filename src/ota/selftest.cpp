#include "ota/selftest.h"

#include <cstdint>

#include "base/text.h"
#include "ota/checksum.h"
#include "ota/frames.h"

namespace tavo {

std::vector<selfTestCheck> selfTestChecks(std::function<bool()> identifiers) {
  return {
      {"identifiers", std::move(identifiers)},
      {"PAGE_ERASE", [] { return hexLower(pageEraseFrame(0x11223344)) == "03070044332211"; }},
      {"WRITE_DATA",
       [] {
         const uint8_t data[] = {0xAA, 0xBB};
         return hexLower(writeDataFrame(0x11223344, data)) == "050900443322110200aabb";
       }},
      {"REBOOT", [] { return hexLower(rebootFrame(0x12345678, 0xAABBCCDD)) == "090a0078563412ddccbbaa"; }},
      {"checksum",
       [] {
         const std::string_view s = "123456789";
         return checksum(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size())) == 0x6A8517BDu;
       }},
  };
}

bool runSelfTest(std::span<const selfTestCheck> checks) {
  for (const auto& c : checks)
    if (!c.run()) return false;
  return true;
}

}  // namespace tavo
