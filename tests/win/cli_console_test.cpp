// tavo-ota.exe's console and its hidden window: escape sequences only where the console took them,
// a handler that waits for the run's records within Windows' limit, and a window that holds
// Windows' shutdown back while a unit's flash changes and lets it go otherwise.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli.h"
#include "win/console.h"
#include "win/endsession.h"
#include "win/reason.h"

namespace tavo {
namespace {

// A console as GetConsoleMode and SetConsoleMode meet it.
struct fakeConsole {
  bool isConsole = true;  // GetConsoleMode succeeds
  DWORD mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
  bool takesVT = true;  // SetConsoleMode accepts virtual terminal processing
  std::vector<DWORD> set;
};
fakeConsole* gConsole = nullptr;
BOOL WINAPI fakeGet(HANDLE, LPDWORD mode) {
  if (!gConsole->isConsole) return FALSE;
  *mode = gConsole->mode;
  return TRUE;
}
BOOL WINAPI fakeSet(HANDLE, DWORD mode) {
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) && !gConsole->takesVT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  gConsole->set.push_back(mode);
  gConsole->mode = mode;
  return TRUE;
}

// Windows 10 takes the mode; before Windows 10 and in Windows 10's legacy console SetConsoleMode
// refuses it with ERROR_INVALID_PARAMETER; a file, a pipe or NUL is no console at all.
TEST(TavoOtaExeConsole, EscapeSequencesOnlyWhereTheConsoleTookThem) {
  constexpr DWORD plain = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
  struct {
    const char* name;
    fakeConsole console;
    bool vt;
    std::vector<DWORD> set;  // the modes set, the operator's put back last
  } cases[] = {
      {"Windows 10 console", {}, true, {plain | ENABLE_VIRTUAL_TERMINAL_PROCESSING, plain}},
      {"legacy console", {.takesVT = false}, false, {}},
      {"already on", {.mode = plain | ENABLE_VIRTUAL_TERMINAL_PROCESSING}, true, {}},
      {"no console", {.isConsole = false}, false, {}},
  };
  for (auto& k : cases) {
    gConsole = &k.console;
    const consoleModes m = enableTerminalSequences(nullptr, {fakeGet, fakeSet});
    EXPECT_EQ(m.vt, k.vt) << k.name;
    restoreConsoleMode(nullptr, m, {fakeGet, fakeSet});
    EXPECT_EQ(k.console.set, k.set) << k.name;
  }
  gConsole = nullptr;
}

// The console closing: the handler lets the process go as soon as the records are written, and
// within Windows' 5 s whatever the run does.
TEST(TavoOtaExeConsole, TheHandlerWaitsForTheRecordsWithinWindowsLimit) {
  ManualClock c;
  ScopedClock scoped(c);
  interruptSignals s;
  s.settled.store(true);
  EXPECT_TRUE(awaitRecords(s));
  EXPECT_EQ(c.slept(), Duration{});
  s.settled.store(false);
  EXPECT_FALSE(awaitRecords(s));
  EXPECT_EQ(c.slept(), recordsLimit);
  EXPECT_LT(recordsLimit, 5s);
}

// What the window asked of ShutdownBlockReasonCreate / Destroy, from its own thread.
std::mutex gMu;
std::vector<std::wstring> gReasons;
BOOL WINAPI recordCreate(HWND, LPCWSTR reason) {
  std::lock_guard lk(gMu);
  gReasons.push_back(std::wstring(L"create: ") + reason);
  return TRUE;
}
BOOL WINAPI recordDestroy(HWND) {
  std::lock_guard lk(gMu);
  gReasons.push_back(L"destroy");
  return TRUE;
}
std::vector<std::wstring> reasons() {
  std::lock_guard lk(gMu);
  return gReasons;
}
const std::wstring created =
    L"create: Идёт запись прошивки в Bluetooth-модуль сканера. Выключение сейчас повредит модуль.";

struct endSession : ::testing::Test {
  shutdownReasonCalls previous = setShutdownReasonCalls({recordCreate, recordDestroy});
  interruptSignals signals;
  endSession() {
    std::lock_guard lk(gMu);
    gReasons.clear();
  }
  ~endSession() override { setShutdownReasonCalls(previous); }
};

// A hidden top-level window: Windows sends WM_QUERYENDSESSION to top-level windows, not to
// message-only ones.
TEST_F(endSession, AHiddenTopLevelWindow) {
  endSessionWindow w(signals);
  ASSERT_NE(w.handle(), nullptr);
  EXPECT_EQ(GetAncestor(w.handle(), GA_PARENT), GetDesktopWindow());
  EXPECT_FALSE(IsWindowVisible(w.handle()));
}

// While a unit's flash changes, shutdown is refused with the program's reason, created as soon as
// the flashing begins (a program without a visible window that refuses without a reason is ended);
// before and after, Windows goes on and no reason is left.
TEST_F(endSession, ShutdownHeldBackOnlyWhileAFlashChanges) {
  endSessionWindow w(signals);
  const HWND h = w.handle();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(SendMessageW(h, WM_QUERYENDSESSION, 0, 0), TRUE);
  EXPECT_TRUE(reasons().empty());
  signals.flashing.store(2);
  SendMessageW(h, WM_TIMER, 1, 0);  // the window's own sync, as its timer makes it
  EXPECT_EQ(reasons(), std::vector<std::wstring>{created}) << "the reason is there before Windows asks";
  EXPECT_EQ(SendMessageW(h, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), FALSE);
  EXPECT_EQ(reasons().size(), 1u);
  signals.flashing.store(1);
  EXPECT_EQ(SendMessageW(h, WM_QUERYENDSESSION, 0, 0), FALSE);
  signals.flashing.store(0);
  EXPECT_EQ(SendMessageW(h, WM_QUERYENDSESSION, 0, 0), TRUE);
  EXPECT_EQ(reasons(), (std::vector<std::wstring>{created, L"destroy"}));
  // Shutdown was refused and then cancelled: nothing ends.
  SendMessageW(h, WM_ENDSESSION, FALSE, 0);
  EXPECT_FALSE(signals.terminate.load());
}

// A window that goes while a flash changes takes its reason with it.
TEST_F(endSession, AWindowThatGoesTakesItsReason) {
  signals.flashing.store(1);
  {
    endSessionWindow w(signals);
    ASSERT_NE(w.handle(), nullptr);
    SendMessageW(w.handle(), WM_TIMER, 1, 0);
  }
  EXPECT_EQ(reasons(), (std::vector<std::wstring>{created, L"destroy"}));
}

// The session ends all the same: the run is told to stop, and the window returns once its records
// are written.
TEST_F(endSession, TheSessionEndingStopsTheRunAndWaitsForItsRecords) {
  endSessionWindow w(signals);
  ASSERT_NE(w.handle(), nullptr);
  signals.flashing.store(1);
  std::thread run([this] {
    // The run: told to stop, it stops at its next frame boundary and writes its records. (The
    // bound only keeps a broken window from holding the test.)
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (!signals.terminate.load() && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    signals.flashing.store(0);
    signals.settled.store(true);
  });
  SendMessageW(w.handle(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  EXPECT_TRUE(signals.terminate.load());
  EXPECT_TRUE(signals.settled.load()) << "it returned once the records were written";
  run.join();
}

}  // namespace
}  // namespace tavo
