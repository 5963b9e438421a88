#pragma once
// The picture of a run (tools/picture.h) filled from its records: each unit's stages as its
// progress facts timed them on the run's clock, moved onto the station's axis (from the run's
// start), with the search that found it first.

#include <map>
#include <string>
#include <utility>

#include "base/clock.h"
#include "picture.h"
#include "report.h"

namespace tavo {

// `searches`: the search that found each unit (by MAC), on the run's clock; `until`: the end of
// the run, or now while it goes on.
stationPicture pictureOf(const stationSummary& s,
                         const std::map<std::string, std::pair<TimePoint, TimePoint>>& searches, TimePoint until);

}  // namespace tavo
