#pragma once
// What the window does with its commands and with requests to close.

#include <cstdint>

namespace tavo {

struct scannerSession;

enum class command {
  none,
  startScan,
  bleListPicked,
  bleListTyped,
  browse,
  startOTA,
  saveLog,
  clearLog,
  refreshVersionInput,
  recordVersion,
  advancePrep,
  toggleTheme,
  openHelp,
  openMail,
  copyLog,
  openPairingHelp,
  confirmPair,
  openBluetoothSettings,
  refreshPrep,
  refreshPairing,
  returnToPrep,
  repeatHID,
};

// The command of a WM_COMMAND (control id, notification) in the current state; none when the
// command's condition does not hold.
command commandFor(const scannerSession& s, int id, int notification);
void runCommand(scannerSession& s, command c);
// WM_COMMAND.
void onCommand(scannerSession& s, int id, int notification);

// WM_TIMER: drains the event queue, then moves the search rings on.
void onTimer(scannerSession& s);
// The first line of the log, written once the controls exist.
void logStart(scannerSession& s);

// WM_CLOSE: true when the window may be destroyed; otherwise the operator has been told why not.
bool closeRequested(scannerSession& s);
// WM_QUERYENDSESSION (`flags`: its lParam, the ENDSESSION_* flags): true to allow the session to
// end. Refused only while the module's flash is being erased or written (and not after a watchdog
// alarm); before erasing the log says that stopping now costs nothing, and Windows goes on.
bool endSessionAllowed(scannerSession& s, uint32_t flags = 0);

}  // namespace tavo
