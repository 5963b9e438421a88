#pragma once
// The preparation and pairing state of page 1: part of a session's application state, UI thread
// only.

#include <string>
#include <string_view>
#include <vector>

#include "devices/paired.h"
#include "pairing/list.h"
#include "prep/preparation.h"

namespace tavo {

// What the pairing worker of page 1 is doing, if anything.
enum class pairMode { none, baseline, list, pair, unpair };
// "baseline", "list", "pair", "unpair" ("" for none), as the log names them.
std::string_view pairModeName(pairMode m);

struct prepState {
  ::tavo::preparation preparation;
  std::vector<pairedDevice> pairList;  // row i of the pair list box is entry i
  ::tavo::pairBaseline pairBaseline;   // none until a complete baseline listing
  pairMode mode = pairMode::none;      // while a worker runs
  std::string pairMessage;             // pair status line while no scanner is confirmed
  std::string unpairError;             // reason of the last rejected unpair
  bool operatorConfirmed = false;      // the operator vouched for a connection Windows does not list as paired
  bool paintedPaired = false;          // what the barcode areas show now
  std::string paintedCode;
};

}  // namespace tavo
