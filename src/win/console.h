#pragma once
// tavo-ota.exe's console: whether it takes the terminal's escape sequences, and how long a
// handler of Windows' console and session events waits for the run's records.

#include <windows.h>

#include "base/clock.h"

namespace tavo {

struct interruptSignals;

// GetConsoleMode and SetConsoleMode, replaceable for tests.
struct consoleModeCalls {
  BOOL(WINAPI* get)(HANDLE, LPDWORD) = GetConsoleMode;
  BOOL(WINAPI* set)(HANDLE, DWORD) = SetConsoleMode;
};

// The output console's mode as the run found it, and whether escape sequences work in it now.
struct consoleModes {
  bool saved = false;  // `before` is the operator's mode, to be put back at the end
  DWORD before = 0;
  bool vt = false;  // virtual terminal processing is on: cursor movement and erasing work
};

// Turns on virtual terminal processing of `out` where the console has it. Windows before Windows 10
// and Windows 10's legacy console refuse the mode (SetConsoleMode fails); output that is no console
// (a file, a pipe, NUL) has no mode: both get vt false, and the progress is printed as plain lines.
consoleModes enableTerminalSequences(HANDLE out, consoleModeCalls calls = {});
// Puts the operator's mode back.
void restoreConsoleMode(HANDLE out, const consoleModes& m, consoleModeCalls calls = {});

// Windows ends a process whose console closes, and a session whose end it announced, about 5 s
// after it told the process; a handler waits within that for every record of the run to be written.
inline constexpr Duration recordsLimit = 4500ms;

// Waits on the process clock until the run's records are written (`settled`) or `limit` passed;
// whether they are.
bool awaitRecords(const interruptSignals& s, Duration limit = recordsLimit);

}  // namespace tavo
