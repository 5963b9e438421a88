#pragma once
// The preparation workflow of page 1 as the operator drives it: the state behind the page, the
// refresh of every page-1 control from it, the advance button, the page switch and the two
// recovery roads (repeat SX00 from page 2, start again from step 1). UI thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/ui.h"
#include "base/clock.h"
#include "base/sinks.h"
#include "pairing/device.h"
#include "pairing/endpoint.h"
#include "pairing/list.h"
#include "pairing/pair.h"
#include "prep/preparation.h"

namespace tavo {

// The Windows work of steps 1 and 2 (by default the pairing subsystem's own functions) and the
// listing ring. The workers run on worker threads; the ring hooks on the UI thread.
struct prepHooks {
  std::function<pairRows(const LogSink& log)> listBluetooth;
  std::function<pairOutcome(const pairedDevice& dev, bool allowPairing, const LogSink& log)> ensureBluetoothPair;
  std::function<pairOutcome(const pairedDevice& dev, const LogSink& log)> unpairBluetooth;
  // The "Поиск" ring: a listing started at a time (expected to take 45 s, shown up to 95 %); a
  // listing ended, completed or not; ended and not completed also stands for "reset to zero".
  std::function<void(TimePoint)> pairSearchStarted;
  std::function<void(bool completed, TimePoint)> pairSearchEnded;
  // Detaches the input method from the version field (Windows side).
  std::function<void()> disableVersionIME;
};

struct prepState {
  ::tavo::preparation preparation;
  std::vector<pairedDevice> pairList;    // row i of the pair list box is entry i
  ::tavo::pairBaseline pairBaseline;     // none until a complete baseline listing
  std::string pairMode;                  // "baseline", "list", "pair", "unpair" while a worker runs
  std::string pairMessage;               // pair status line while no scanner is confirmed
  std::string unpairError;               // reason of the last rejected unpair
  bool operatorConfirmed = false;        // the operator vouched for a connection Windows does not list as paired
  bool paintedPaired = false;            // what the barcode areas show now
  std::string paintedCode;
  prepHooks hooks;
};

// The process-wide preparation state (part of the application state, UI thread only).
prepState& prep();
// A fresh state whose workers are the pairing subsystem's functions (start-up, tests).
void resetPrep();
// Makes the shell call this workflow (its hooks in appState); after resetApp.
void installPrepHooks();

// The barcode areas of page 1, in 96-DPI units: SX32 (upper) and SX0F/SX00 (lower).
inline constexpr rect upperBarcodeArea{394, 292, 854, 446};
inline constexpr rect lowerBarcodeArea{394, 493, 854, 647};
inline constexpr rect wholeWindow{0, 0, 900, 736};

void refreshPrep();
void advancePrep();
void repeatHID();
void returnToPrep();
void showPage(int n);

}  // namespace tavo
