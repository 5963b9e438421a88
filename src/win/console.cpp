#include "win/console.h"

#include "cli.h"

namespace tavo {

consoleModes enableTerminalSequences(HANDLE out, consoleModeCalls calls) {
  consoleModes m;
  DWORD mode = 0;
  if (!calls.get(out, &mode)) return m;
  if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) {
    m.vt = true;
    return m;
  }
  if (!calls.set(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return m;
  m.saved = true;
  m.before = mode;
  m.vt = true;
  return m;
}

void restoreConsoleMode(HANDLE out, const consoleModes& m, consoleModeCalls calls) {
  if (m.saved) calls.set(out, m.before);
}

bool awaitRecords(const interruptSignals& s, Duration limit) {
  const TimePoint end = clock().now() + limit;
  while (!s.settled.load()) {
    if (clock().now() >= end) return false;
    clock().sleepFor(50ms);
  }
  return true;
}

}  // namespace tavo
