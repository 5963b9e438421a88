#pragma once
// The preparation workflow of page 1 as the operator drives it: the refresh of every page-1
// control from the session's preparation state, the advance button, the page switch and the two
// recovery roads (repeat SX00 from page 2, start again from step 1). UI thread only.

#include <string>

#include "base/geometry.h"
#include "devices/paired.h"

namespace tavo {

struct scannerSession;

// The barcode areas of page 1, in 96-DPI units: SX32 (upper) and SX0F/SX00 (lower).
inline constexpr rect upperBarcodeArea{394, 292, 854, 446};
inline constexpr rect lowerBarcodeArea{394, 493, 854, 647};
inline constexpr rect wholeWindow{0, 0, 900, 736};

void refreshPrep(scannerSession& s);
void advancePrep(scannerSession& s);
void repeatHID(scannerSession& s);
void returnToPrep(scannerSession& s);
void showPage(scannerSession& s, int n);
// Page 2, as after a complete preparation that confirmed `scanner` in step 1 (an empty ID: no
// address is expected from step 1) and recorded `version`: for a front end that runs no
// preparation (a bench's command line).
void assumePrepared(scannerSession& s, const pairedDevice& scanner, const std::string& version);

}  // namespace tavo
