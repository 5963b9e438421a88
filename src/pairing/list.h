#pragma once
// Merging partial device listings into one list, and the preselection after a listing.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "devices/paired.h"

namespace tavo {

// IDs that were paired when the baseline listing ran. Absent (nullopt) differs from empty: an
// absent baseline never proposes a new pairing.
using pairBaseline = std::optional<std::set<std::string>>;

// De-duplicated by ID (a paired report wins, a known name is never lost) and ordered: paired
// first, named first, then by name, then by ID. The input is not changed.
std::vector<pairedDevice> normalizePaired(const std::vector<pairedDevice>& list);

struct pairListPrep {
  std::vector<pairedDevice> list;  // normalised
  pairBaseline baseline;           // the baseline to keep from now on
  int index = -1;                  // entry to preselect, -1 for none
};

// initial: the baseline listing; complete: the listing came back without an error; keepID: the
// entry selected before the listing began (empty when none).
pairListPrep preparePairList(const pairBaseline& baseline, const std::vector<pairedDevice>& list, bool initial,
                             bool complete, const std::string& keepID);

}  // namespace tavo
