#pragma once
// The fault catalogue: every failure the simulated world can show, each a named edit of the
// standard world (sim/world/world.h). The command line's --fault, the training program's
// scenarios and the fault matrix all take their faults from here, so a fault behaves the same
// wherever it is injected: through the program's own GATT link, its notification handler and
// its delegates. Several faults may be applied to one world, in order.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "sim/world/world.h"

namespace tavo::sim {

// What a fault acts on: the BLE search, the pairing steps in Windows, or the update itself.
enum class faultScope { search, pairing, update };

struct faultEdit {
  const char* name;
  const char* about;  // one line, for `tavo-ota faults`
  void (*apply)(worldSetup& w);
  // "" when the fault can take effect on an update of `size` bytes over a link of this ATT MTU;
  // otherwise why not. Unset: always.
  std::string (*reach)(uint64_t size, int mtu) = nullptr;
  faultScope scope = faultScope::update;
};

std::span<const faultEdit> faultCatalogue();
// nullptr when there is no such fault.
const faultEdit* findFault(std::string_view name);
// Applies the named faults in order; the error names the first one that is not in the catalogue.
Status applyFaults(worldSetup& w, std::span<const std::string> names);

// The frames an update of `size` bytes sends at this ATT MTU.
struct updateFrames {
  uint64_t pages = 0;                                        // PAGE_ERASE
  uint64_t writes = 0;                                       // WRITE_DATA
  uint64_t total() const { return 2 + pages + writes + 1; }  // with NVDS_TYPE, GET_STR_BASE, REBOOT
  uint64_t answers() const { return total() - 1; }           // REBOOT is not answered
  uint64_t mtuReads() const { return 2 + writes; }           // the link's, the procedure's, one per block
};
updateFrames framesOf(uint64_t size, int mtu);

}  // namespace tavo::sim
