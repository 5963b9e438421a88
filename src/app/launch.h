#pragma once
// Starting an update: the window's "Обновить прошивку" (its questions on the UI thread, then a
// request built from its choices), and the request a front end without the window hands the
// session. The worker and the watchdog are update/worker.h's.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "ble/device.h"
#include "update/request.h"
#include "update/worker.h"

namespace tavo {

struct scannerSession;

// "Обновить прошивку" (UI thread): the target, the questions, the BIN read and checked once.
void startOTA(scannerSession& s);

// The two questions before an update of `target` with the file `fileName` of `size` bytes: a MAC
// that differs from the scanner step 1 confirmed, then the start. True when both were answered Yes.
bool confirmUpdate(scannerSession& s, const device& target, std::string_view fileName, uint64_t size);

// Starts the update of a request (UI thread): the watchdog and the worker. Refused, with nothing
// started, while another operation runs, before the preparation is complete, without an image, or
// while Windows still holds the last link to the target (a new one would meet its hung release).
Status startUpdate(scannerSession& s, updateRequest r);

enum class interruptResult {
  idle,         // no update runs
  beforeErase,  // the flash stays untouched: erasing will not start
  duringFlash,  // erasing began: the update stops at the next frame boundary, the module half-written
  tooLate,      // erasing began and the update goes on (the request did not ask to stop it then)
};
// Asks the running update to stop (UI thread): before erasing always; once erasing began only
// when evenWhileFlashing says so.
interruptResult interruptUpdate(scannerSession& s, const std::string& reason, bool evenWhileFlashing = true);
// Erasing or writing runs: from the permission to erase until the update ends (the module's flash
// may be changing).
bool flashing(const scannerSession& s);

}  // namespace tavo
