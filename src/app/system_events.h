#pragma once
// What Windows itself does to a running update: ending the session (shut down, restart, sign out,
// an installer closing the program) and putting the PC to sleep. UI thread.

#include <cstdint>
#include <optional>
#include <string>

namespace tavo {

struct scannerSession;

// The reason Windows lists for the program while it holds shutdown back (ShutdownBlockReasonCreate).
inline constexpr const char* shutdownBlockReason =
    "Идёт запись прошивки в Bluetooth-модуль сканера. Выключение сейчас повредит модуль.";

// While flashing(s) (app/launch.h) shutdown is held back with the reason above, and only then
// (app/commands.h, endSessionAllowed).

// The interruption's reason for the ENDSESSION_* flags of WM_ENDSESSION.
std::string endSessionReason(uint32_t flags);

// WM_ENDSESSION that ends the session: logged, and a running update interrupted as the command
// line's Ctrl+C interrupts it: before erasing the flash stays untouched, during erasing or writing
// the worker stops at the next frame boundary.
void sessionEnding(scannerSession& s, uint32_t flags);

// WM_POWERBROADCAST: the PC goes to sleep (PBT_APMSUSPEND) or is back (PBT_APMRESUMEAUTOMATIC):
// logged, so that a run that fails on it names its cause.
void systemSuspending(scannerSession& s);
void systemResumed(scannerSession& s);

}  // namespace tavo
