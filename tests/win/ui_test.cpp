// The Win32 side of the Ui seam, the controls that buildUI makes and the window procedure's
// wiring, on a main window that is never shown.

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "app/actions.h"
#include "app/controls.h"
#include "app/dialog.h"
#include "app/events.h"
#include "app/launch.h"
#include "app/layout.h"
#include "app/log.h"
#include "app/preparation_flow.h"
#include "app/session.h"
#include "base/format.h"
#include "base/text.h"
#include "render/palette.h"
#include "render/art.h"
#include "render/layout.h"
#include "win/dpi.h"
#include "win/front.h"
#include "win/keys.h"
#include "win/libs.h"
#include "win/seam.h"
#include "win/shell.h"
#include "win/shutdown.h"
#include "win/theme.h"
#include "win/ui.h"
#include "win/warning.h"
#include "win/window.h"

#include "hidden.h"
#include "../render/modules.h"
#include "../render/stretch.h"

namespace tavo {
namespace {

using builtUI = hiddenWindow;

TEST_F(builtUI, EveryControlOfTheTableExistsAndPageOneIsShown) {
  EXPECT_EQ(app().currentPage, 1);
  for (const controlRow& c : controlTable()) {
    HWND w = at(c.key);
    ASSERT_NE(w, nullptr) << c.text;
    EXPECT_EQ(GetParent(w), window);
    EXPECT_EQ(GetDlgCtrlID(w), c.id) << c.text;
    const bool link = c.key == ctl::helpLink || c.key == ctl::mailLink || c.key == ctl::pairInstructions;
    // No link targets are set in this build: their buttons stay hidden.
    EXPECT_EQ(ui().visible(c.key), c.page != 2 && !link) << c.text;
  }
  EXPECT_EQ(ui().text(ctl::statusLine), "Готово к поиску BLE");
  EXPECT_EQ(controlRole(at(ctl::logView)), "Log");
  EXPECT_EQ(controlRole(at(ctl::subtitle)), "HeaderMuted");
  EXPECT_EQ(controlRole(at(ctl::bleSearch)), "Card");
}

TEST_F(builtUI, ControlSettingsAreMadeAtCreation) {
  EXPECT_EQ(SendMessageW(at(ctl::pairList), CB_GETDROPPEDWIDTH, 0, 0), 790);
  EXPECT_EQ(SendMessageW(at(ctl::versionField), EM_GETLIMITTEXT, 0, 0), 512);
  EXPECT_EQ(SendMessageW(at(ctl::logView), EM_GETLIMITTEXT, 0, 0), 2000000);
  PBRANGE range{};
  SendMessageW(at(ctl::progressBar), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.iLow, 0);
  EXPECT_EQ(range.iHigh, 100);
  EXPECT_EQ(COLORREF(SendMessageW(at(ctl::progressBar), PBM_GETBKCOLOR, 0, 0)), colorref(color(colorKey::Background)));
  EXPECT_EQ(COLORREF(SendMessageW(at(ctl::progressBar), PBM_GETBARCOLOR, 0, 0)), colorref(color(colorKey::Accent)));
}

TEST_F(builtUI, TheLogViewStartsWithTheStartLine) {
  const std::string line =
      "  SORNVAL TAVO OTA UPGRADE v1.1.6. Подготовка: сопряжение → SX32 → SX0F → удаление связи → "
      "SX00 → BLE.\r\n";
  const std::string view = ui().text(ctl::logView);
  ASSERT_EQ(view.size(), 8 + line.size());
  EXPECT_EQ(view.substr(8), line);
  EXPECT_EQ(view, app().fullLog);
}

struct fontCase {
  int dpi;
  int key;
  const wchar_t* face;
  int height;
  int weight;
};
// The case as a test listing names it.
void PrintTo(const fontCase& p, std::ostream* os) { *os << p.dpi << " DPI, control " << p.key; }

struct scaledUI : hiddenWindow, ::testing::WithParamInterface<fontCase> {
  void SetUp() override { build(GetParam().dpi); }
};

TEST_P(scaledUI, FontsAreScaledToTheDpi) {
  const fontCase& c = GetParam();
  auto font = reinterpret_cast<HFONT>(SendMessageW(at(c.key), WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  LOGFONTW lf{};
  ASSERT_NE(GetObjectW(font, sizeof lf, &lf), 0);
  EXPECT_EQ(lf.lfHeight, c.height);
  EXPECT_EQ(lf.lfWeight, c.weight);
  EXPECT_EQ(lf.lfQuality, CLEARTYPE_QUALITY);
  EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
  EXPECT_STREQ(lf.lfFaceName, c.face);
}

INSTANTIATE_TEST_SUITE_P(Fonts, scaledUI,
                         ::testing::Values(fontCase{96, ctl::bleSearch, L"Segoe UI", -15, 400},
                                           fontCase{120, ctl::bleSearch, L"Segoe UI", -19, 400},
                                           fontCase{120, ctl::headerTitle, L"Segoe UI", -33, 650},
                                           fontCase{120, ctl::pairTitle, L"Segoe UI", -18, 650},
                                           fontCase{144, ctl::subtitle, L"Segoe UI", -20, 400},
                                           fontCase{120, ctl::logView, L"Consolas", -16, 400}));

TEST_F(builtUI, PlacesAreScaledValueByValue) {
  DestroyWindow(window);
  TearDown();
  build(120);
  const RECT r = placeOf(at(ctl::bleSearch));
  EXPECT_EQ(r.left, 798);
  EXPECT_EQ(r.top, 188);
  EXPECT_EQ(r.right - r.left, 268);
  EXPECT_EQ(r.bottom - r.top, 63);
  EXPECT_EQ(SendMessageW(at(ctl::pairList), CB_GETDROPPEDWIDTH, 0, 0), 988);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(at(ctl::progressBar), WM_GETFONT, 0, 0)), nullptr);
}

// Counts the WM_SETTEXT and EM_REPLACESEL messages a control receives.
int gSetTexts = 0;
int gReplaceSels = 0;
WNDPROC gOriginal = nullptr;
LRESULT CALLBACK counting(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_SETTEXT) ++gSetTexts;
  if (m == EM_REPLACESEL) ++gReplaceSels;
  return CallWindowProcW(gOriginal, w, m, wp, lp);
}

TEST_F(builtUI, TextsAreWrittenOnlyWhenTheyChange) {
  HWND status = at(ctl::statusLine);
  gSetTexts = 0;
  gOriginal = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(status, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(counting)));
  set(session(), ctl::statusLine, "Готово к поиску BLE");
  ui().setText(ctl::statusLine, "Готово к поиску BLE");
  EXPECT_EQ(gSetTexts, 0);
  progress(session(), "Поиск BLE-устройств", 20);
  EXPECT_EQ(gSetTexts, 1);
  progress(session(), "Поиск BLE-устройств", 20);
  EXPECT_EQ(gSetTexts, 1);
  EXPECT_EQ(ui().text(ctl::statusLine), "Поиск BLE-устройств");
  EXPECT_EQ(ui().text(ctl::percentLabel), "20%");
  EXPECT_EQ(SendMessageW(at(ctl::progressBar), PBM_GETPOS, 0, 0), 20);
  SetWindowLongPtrW(status, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gOriginal));

  // NULs inside a text are dropped.
  ui().setText(ctl::statusLine, std::string("a\0b", 3));
  EXPECT_EQ(ui().text(ctl::statusLine), "ab");
}

TEST_F(builtUI, EnableAndShowFollowTheControl) {
  ui().enable(ctl::bleSearch, false);
  EXPECT_FALSE(IsWindowEnabled(at(ctl::bleSearch)));
  EXPECT_FALSE(ui().enabled(ctl::bleSearch));
  ui().enable(ctl::bleSearch, true);
  EXPECT_TRUE(ui().enabled(ctl::bleSearch));
  // Shown while the main window itself is not.
  ui().show(ctl::logView, true);
  EXPECT_TRUE(ui().visible(ctl::logView));
  EXPECT_FALSE(IsWindowVisible(at(ctl::logView)));
  EXPECT_FALSE(ui().exists(12345));
  EXPECT_EQ(ui().text(12345), "");
}

TEST_F(builtUI, ComboBoxOperations) {
  const int key = ctl::bleList;
  EXPECT_EQ(ui().comboAdd(key, "b"), 0);
  EXPECT_EQ(ui().comboAdd(key, "c"), 1);
  EXPECT_EQ(ui().comboInsert(key, 0, "a"), 0);
  EXPECT_EQ(SendMessageW(at(key), CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(ui().comboSelection(key), -1);
  ui().comboSelect(key, 2);
  EXPECT_EQ(ui().comboSelection(key), 2);
  EXPECT_EQ(ui().text(key), "c");          // the edit part of the drop-down shows the row
  EXPECT_EQ(ui().comboDelete(key, 0), 2);  // the rows left
  EXPECT_EQ(SendMessageW(at(key), CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(ui().comboDelete(key, 2), comboError);  // past the end
  EXPECT_EQ(ui().comboDelete(12345, 0), comboError);
  ui().comboSelect(key, -1);
  EXPECT_EQ(ui().comboSelection(key), -1);
  ui().comboReset(key);
  EXPECT_EQ(SendMessageW(at(key), CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(ui().comboInsert(key, 5, "x"), comboError);  // past the end
  EXPECT_EQ(ui().comboAdd(12345, "x"), comboError);      // no such control
}

TEST_F(builtUI, AppendTextGoesToTheEnd) {
  clearLog(session());
  ui().appendText(ctl::logView, "one\r\n");
  SendMessageW(at(ctl::logView), EM_SETSEL, 0, 0);  // the caret elsewhere
  ui().appendText(ctl::logView, "two\r\n");
  EXPECT_EQ(ui().text(ctl::logView), "one\r\ntwo\r\n");
}

// The whole text of an edit control (windowText stops at 32768 units).
std::string wholeText(HWND w) {
  std::wstring t(size_t(GetWindowTextLengthW(w)) + 1, L'\0');
  t.resize(size_t(GetWindowTextW(w, t.data(), int(t.size()))));
  return narrow(t);
}

double millisecondsOf(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Timer ticks that drain 300 verbose log lines into the real edit control put them there in one
// edit each, a slice of whole lines a tick, and the view ends with the text of the log, whatever it
// held before. Also a benchmark (printed, not checked): the same lines one edit each, as a tick made
// them before, against the longest tick and all the ticks now.
TEST_F(builtUI, VerboseLinesReachTheLogViewOneEditATick) {
  HWND view = at(ctl::logView);
  std::string frame = "WRITE_DATA WRITE ->";
  for (int i = 0; i < 244; ++i) frame += fmt(" %02X", (i * 37) & 0xFF);
  std::printf("300 verbose lines (%d bytes each) into the log view, under this Windows:\n", int(frame.size()) + 12);
  // Filled so that the lines do not pass the view's threshold.
  for (size_t filled : {size_t(0), size_t(600000)}) {
    clearLog(session());
    {
      const logBatch fill(session());
      while (app().logShownBytes + int64_t(frame.size()) + 12 < int64_t(filled)) appendLog(session(), frame);
    }
    const std::string before = app().fullLog;

    const double oneByOne = millisecondsOf([&] {
      for (int i = 0; i < eventsPerTick; ++i) ui().appendText(ctl::logView, "09:05:07  " + frame + "\r\n");
    });
    SetWindowTextW(view, u(before).c_str());

    gOriginal = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(view, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(counting)));
    gReplaceSels = 0;
    for (int i = 0; i < eventsPerTick; ++i) session().poster().log(frame);
    int ticks = 0;
    double longest = 0, all = 0;
    while (ticks < 100 && (ticks == 0 || !app().logPending.empty())) {
      const double tick = millisecondsOf([&] { SendMessageW(window, WM_TIMER, kUiTimer, 0); });
      longest = std::max(longest, tick);
      all += tick;
      ++ticks;
    }
    SetWindowLongPtrW(view, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gOriginal));

    EXPECT_EQ(gReplaceSels, ticks);
    EXPECT_GT(ticks, 1);
    EXPECT_EQ(wholeText(view), app().fullLog);
    std::printf(
        "  view holding %6zu bytes: one edit per line %7.1f ms in one tick; now %d ticks of one edit, the "
        "longest %5.1f ms, together %6.1f ms\n",
        before.size(), oneByOne, ticks, longest, all);
  }
}

TEST_F(builtUI, CheckBoxState) {
  EXPECT_FALSE(ui().checked(ctl::verbose));
  SendMessageW(at(ctl::verbose), BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_TRUE(ui().checked(ctl::verbose));
}

// True when a thread that is not this one can open the clipboard (nobody holds it open).
bool clipboardFree() {
  bool opened = false;
  std::thread([&] {
    opened = OpenClipboard(nullptr);
    if (opened) CloseClipboard();
  }).join();
  return opened;
}

std::u16string clipboardText() {
  std::u16string out;
  if (!OpenClipboard(nullptr)) return u"<not opened>";
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const char16_t*>(GlobalLock(h))) {
      out = p;
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return out;
}

// One test for the clipboard: ctest runs tests as processes side by side, and the clipboard is
// shared by all of them.
TEST_F(builtUI, Clipboard) {
  // The text is handed over and the clipboard is closed again.
  const std::string text("10:00:00  журнал\0\r\nline \xF0\x9F\x98\x80\r\n", 36);
  EXPECT_EQ(ui().setClipboard(text), clipboardResult::done);
  EXPECT_TRUE(clipboardFree());
  EXPECT_EQ(clipboardText(), u"10:00:00  журнал\r\nline \xD83D\xDE00\r\n");

  // "Копировать" puts the whole log there.
  appendLog(session(), "second line");
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(ctl::copyLog, BN_CLICKED), 0);
  EXPECT_EQ(clipboardText(), std::u16string(toUtf16(app().fullLog)));

  // Held open by another thread, it cannot be opened.
  std::atomic<int> stage = 0;
  std::thread holder([&] {
    const bool opened = OpenClipboard(nullptr);
    stage = opened ? 1 : -1;
    while (stage == 1) Sleep(5);
    if (opened) CloseClipboard();
  });
  while (stage == 0) Sleep(5);
  EXPECT_EQ(stage, 1);
  if (stage == 1) {
    EXPECT_EQ(ui().setClipboard("x"), clipboardResult::notOpened);
  }
  stage = 2;
  holder.join();
  EXPECT_TRUE(clipboardFree());
  EXPECT_EQ(clipboardText(), std::u16string(toUtf16(app().fullLog)));
}

// The UI thread's apartment: single-threaded while its owner lives (the shell's COM handlers want
// one), nothing afterwards; a Windows Runtime job could not take this thread into the MTA.
TEST(uiApartment, SingleThreadedForItsOwnersLife) {
  std::thread([] {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    {
      const uiApartment sta;
      EXPECT_EQ(sta.result(), S_OK);
      ASSERT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
      EXPECT_TRUE(type == APTTYPE_STA || type == APTTYPE_MAINSTA) << type;
      EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    }
    EXPECT_EQ(CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED);
  }).join();
}

TEST(dialogFilter, PairsEndedByNulsAndTheListByASecondNul) {
  const std::wstring want(L"Firmware BIN (*.bin)\0*.bin\0Все файлы (*.*)\0*.*\0\0", 48);
  EXPECT_EQ(dialogFilter(dialogRequest(false)), want);
  const std::wstring save = dialogFilter(dialogRequest(true));
  EXPECT_EQ(save.substr(0, 31), std::wstring(L"Текстовый журнал (*.txt)\0*.txt\0", 31));
  EXPECT_EQ(save.substr(save.size() - 2), std::wstring(L"\0\0", 2));
}

TEST_F(builtUI, TimerTickDrainsTheQueue) {
  session().poster().log("from a worker");
  SendMessageW(window, WM_TIMER, kUiTimer, 0);
  EXPECT_NE(ui().text(ctl::logView).find("  from a worker\r\n"), std::string::npos);
}

TEST_F(builtUI, CommandsGoThroughTheCommandTable) {
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(ctl::clearLog, BN_CLICKED), 0);
  EXPECT_EQ(ui().text(ctl::logView), "");
  EXPECT_EQ(app().fullLog, "");
}

TEST_F(builtUI, ThemeButtonSwitchesThePalette) {
  ASSERT_FALSE(darkTheme());
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(ctl::themeButton, BN_CLICKED), 0);
  EXPECT_TRUE(darkTheme());
  EXPECT_EQ(ui().text(ctl::themeButton), "Светлая тема");
  EXPECT_EQ(COLORREF(SendMessageW(at(ctl::progressBar), PBM_GETBKCOLOR, 0, 0)),
            colorref(paletteColor(colorKey::Background, true)));
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(ctl::themeButton, BN_CLICKED), 0);
  EXPECT_FALSE(darkTheme());
  EXPECT_EQ(ui().text(ctl::themeButton), "Тёмная тема");
}

// Ending the session is refused only while the flash is being erased or written: before (a search,
// a connection) stopping costs nothing, and after a watchdog alarm the program is stuck in Windows.
TEST_F(builtUI, EndingTheSessionIsRefusedOnlyWhileTheFlashChanges) {
  EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, 0), 1);
  app().busy = true;  // connecting: the guard is armed
  app().currentGuard = std::make_shared<connectGuard>();
  app().currentGuard->last = clock().now();
  EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 1);
  EXPECT_NE(app().fullLog.find("  Windows завершает сеанс пользователя: Flash модуля не изменялась, остановка сейчас "
                               "ничего не стоит — завершение разрешено.\r\n"),
            std::string::npos)
      << app().fullLog;
  ASSERT_TRUE(app().currentGuard->allowed(clock().now()));  // erasing begins
  EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, 0), 0);
  app().watchdogFired = true;
  EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, 0), 1);
  app().busy = false;
  app().watchdogFired = false;
  app().currentGuard.reset();
}

// What the window asked of ShutdownBlockReasonCreate / Destroy (Wine implements neither).
std::vector<std::wstring> gReasonCalls;
BOOL WINAPI recordCreate(HWND, LPCWSTR reason) {
  gReasonCalls.push_back(std::wstring(L"create: ") + reason);
  return TRUE;
}
BOOL WINAPI recordDestroy(HWND) {
  gReasonCalls.push_back(L"destroy");
  return TRUE;
}

// Shutdown is held back with the program's reason only while erasing or writing, and the reason is
// gone once the update ended: before erasing nothing is lost by a shutdown that the operator forces.
TEST_F(builtUI, ShutdownReasonOnlyWhileTheFlashChanges) {
  gReasonCalls.clear();
  const shutdownReasonCalls previous = setShutdownReasonCalls({recordCreate, recordDestroy});
  auto tick = [&] { SendMessageW(window, WM_TIMER, kUiTimer, 0); };
  tick();
  app().busy = true;  // connecting: the guard is armed
  app().currentGuard = std::make_shared<connectGuard>();
  app().currentGuard->last = clock().now();
  tick();
  EXPECT_TRUE(gReasonCalls.empty());
  EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, 0), 1);  // nothing erased: allowed, no reason
  EXPECT_TRUE(gReasonCalls.empty());
  ASSERT_TRUE(app().currentGuard->allowed(clock().now()));       // erasing begins
  EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, 0), 0);  // the reason is there at once
  tick();
  tick();
  EXPECT_EQ(gReasonCalls,
            (std::vector<std::wstring>{L"create: Идёт запись прошивки в Bluetooth-модуль сканера. Выключение "
                                       L"сейчас повредит модуль."}));
  app().busy = false;  // the update ended
  app().currentGuard.reset();
  tick();
  tick();
  ASSERT_EQ(gReasonCalls.size(), 2u);
  EXPECT_EQ(gReasonCalls[1], L"destroy");

  // A window that goes during erasing takes its reason with it.
  app().busy = true;
  app().currentGuard = std::make_shared<connectGuard>();
  app().currentGuard->last = clock().now();
  ASSERT_TRUE(app().currentGuard->allowed(clock().now()));
  tick();
  DestroyWindow(window);
  ASSERT_EQ(gReasonCalls.size(), 4u);
  EXPECT_EQ(gReasonCalls[3], L"destroy");
  setShutdownReasonCalls(previous);
}

// The OTA warning as the window paints it: the label drawn into a 32-bit bitmap through
// WM_PRINTCLIENT, which asks the main window for its colours as painting does.
struct labelPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, rows top to bottom
  uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};
labelPicture drawn(HWND label) {
  RECT rc{};
  GetClientRect(label, &rc);
  labelPicture p{rc.right, rc.bottom, {}};
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), p.width, -p.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bmp);
  SendMessageW(label, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
  GdiFlush();
  const auto* b = static_cast<const uint32_t*>(bits);
  for (int i = 0; i < p.width * p.height; ++i) p.pixels.push_back(b[i] & 0xFFFFFF);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  return p;
}
// How many pixels of the picture are the colour.
int count(const labelPicture& p, uint32_t rgb) { return int(std::count(p.pixels.begin(), p.pixels.end(), rgb)); }

// The standing warning is emphasised from the permission to erase until the update ends, whatever
// the theme, and in its own look before (the connection may take long: busy, nothing erased yet)
// and after.
TEST_F(builtUI, TheOtaWarningIsEmphasisedOnlyWhileTheFlashMayChange) {
  HWND label = at(ctl::otaWarning);
  auto tick = [&] { SendMessageW(window, WM_TIMER, kUiTimer, 0); };
  auto font = [&] { return reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)); };
  auto expectNormal = [&](bool dark, const char* when) {
    SCOPED_TRACE(when);
    EXPECT_FALSE(otaWarningEmphasised());
    EXPECT_EQ(controlRole(label), "Warning");
    EXPECT_EQ(font(), fontOf(fontKind::small));
    const labelPicture p = drawn(label);
    EXPECT_EQ(p.at(p.width - 2, 1), paletteColor(colorKey::Card, dark));  // the card shows through
    EXPECT_GT(count(p, paletteColor(colorKey::Warning, dark)), 0);        // the text
  };
  auto expectEmphasis = [&](bool dark, const char* when) {
    SCOPED_TRACE(when);
    EXPECT_TRUE(otaWarningEmphasised());
    EXPECT_EQ(controlRole(label), kWarningEmphasis);
    EXPECT_EQ(font(), fontOf(fontKind::warning));
    const labelPicture p = drawn(label);
    // Its whole rectangle in the warning colour, corner to corner, the text in the card's.
    for (auto [x, y] : {std::pair{0, 0}, {p.width - 1, 0}, {0, p.height - 1}, {p.width - 1, p.height - 1}})
      EXPECT_EQ(p.at(x, y), paletteColor(colorKey::Warning, dark)) << x << "," << y;
    EXPECT_GT(count(p, paletteColor(colorKey::Card, dark)), 20);
  };

  tick();
  expectNormal(false, "idle");
  app().busy = true;  // connecting: the guard is armed
  app().currentGuard = std::make_shared<connectGuard>();
  app().currentGuard->last = clock().now();
  tick();
  expectNormal(false, "connecting");
  ASSERT_TRUE(app().currentGuard->allowed(clock().now()));  // erasing begins
  tick();
  expectEmphasis(false, "erasing");
  tick();
  expectEmphasis(false, "writing");
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(ctl::themeButton, BN_CLICKED), 0);
  tick();
  expectEmphasis(true, "writing, dark theme");
  app().busy = false;  // the update ended
  tick();
  expectNormal(true, "ended, dark theme");
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(ctl::themeButton, BN_CLICKED), 0);
  expectNormal(false, "ended, light theme");
  app().currentGuard.reset();
}

// A DPI change while the flash changes: the emphasis keeps its font of the new DPI.
TEST_F(builtUI, TheEmphasisOutlivesADpiChange) {
  app().busy = true;
  app().currentGuard = std::make_shared<connectGuard>();
  app().currentGuard->last = clock().now();
  ASSERT_TRUE(app().currentGuard->allowed(clock().now()));
  SendMessageW(window, WM_TIMER, kUiTimer, 0);
  ASSERT_TRUE(otaWarningEmphasised());
  ASSERT_TRUE(applyLayoutDpi(window, 144));
  EXPECT_TRUE(otaWarningEmphasised());
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(at(ctl::otaWarning), WM_GETFONT, 0, 0)), fontOf(fontKind::warning));
  app().busy = false;
  SendMessageW(window, WM_TIMER, kUiTimer, 0);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(at(ctl::otaWarning), WM_GETFONT, 0, 0)), fontOf(fontKind::small));
  app().currentGuard.reset();
}

// The size of a text as a static control lays it out (words wrapped at its width), in a font.
SIZE laidOut(HWND control, HFONT font, const std::wstring& text) {
  RECT rc{};
  GetClientRect(control, &rc);
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, font);
  RECT r{0, 0, rc.right, 0};
  DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return {r.right, r.bottom};
}

// The emphasised warning stays one line within its own rectangle at every DPI the window is laid
// out at (123: a 1920 x 1080 screen at 150 %).
TEST_F(builtUI, TheEmphasisedWarningFitsItsRectangleAtEveryDpi) {
  for (int layout : {96, 120, 123, 144, 168, 192}) {
    SCOPED_TRACE(layout);
    ASSERT_TRUE(applyLayoutDpi(window, layout));
    HWND label = at(ctl::otaWarning);
    RECT rc{};
    GetClientRect(label, &rc);
    const SIZE one = laidOut(label, fontOf(fontKind::warning), L"Не");
    const SIZE s = laidOut(label, fontOf(fontKind::warning), u(controlRowOf(ctl::otaWarning)->text));
    EXPECT_LE(s.cx, rc.right);
    EXPECT_EQ(s.cy, one.cy);  // one line
    EXPECT_LE(s.cy, rc.bottom);
  }
}

// What the version field was asked to show as its cue (EM_SETCUEBANNER: the text, and whether
// also while it has the focus). This executable has no common-controls v6 manifest, so its edit
// fields do not draw cues; the program's are looked at on the screen (tests/scenarios/e2e).
std::wstring gCue;
WPARAM gCueWhenFocused = 0;
WNDPROC gFieldProc = nullptr;
LRESULT CALLBACK cueSeen(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == EM_SETCUEBANNER) {
    gCue = reinterpret_cast<const wchar_t*>(lp);
    gCueWhenFocused = wp;
  }
  return CallWindowProcW(gFieldProc, w, m, wp, lp);
}

// The training program's hint: the empty version field's cue (shown also while the field has the
// focus), on one line at every DPI, and a log line after the start line.
TEST_F(builtUI, TrainingHintInTheVersionFieldAndTheLog) {
  HWND field = at(ctl::versionField);
  gCue.clear();
  gFieldProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(cueSeen)));
  EXPECT_EQ(app().fullLog.find("Тренажёр"), std::string::npos);
  showTrainingHint("V2.0.7");
  SetWindowLongPtrW(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gFieldProc));
  EXPECT_EQ(gCue, u("Тренажёр: введите V2.0.7"));
  EXPECT_EQ(gCueWhenFocused, WPARAM(TRUE));
  EXPECT_EQ(ui().text(ctl::versionField), "");  // a cue, not a text: nothing to record
  const std::string line =
      "  Тренажёр: сканера нет. На шаге 2 введите в поле версии с клавиатуры то, что сканер впечатал бы в ответ на "
      "SX32: V2.0.7.\r\n";
  const size_t second = app().fullLog.find("\r\n") + 2;
  EXPECT_EQ(app().fullLog.substr(second + 8), line);

  for (int layout : {96, 123, 144, 192}) {
    SCOPED_TRACE(layout);
    ASSERT_TRUE(applyLayoutDpi(window, layout));
    RECT rc{};
    SendMessageW(field, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rc));
    EXPECT_LE(laidOut(field, fontOf(fontKind::normal), gCue).cx, rc.right - rc.left);
  }
}

// WM_ENDSESSION: the session ends (wParam TRUE) or was cancelled (FALSE, nothing to do). The
// running update is interrupted with the reason; WM_POWERBROADCAST's sleep and wake are logged.
TEST_F(builtUI, EndOfTheSessionAndSleepReachTheSession) {
  clearLog(session());
  SendMessageW(window, WM_ENDSESSION, FALSE, 0);
  EXPECT_EQ(app().fullLog, "");
  app().busy = true;
  app().currentGuard = std::make_shared<connectGuard>();
  app().currentGuard->last = clock().now();
  app().currentStop = std::make_shared<interruption>();
  EXPECT_EQ(SendMessageW(window, WM_POWERBROADCAST, PBT_APMSUSPEND, 0), TRUE);
  EXPECT_EQ(SendMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0), TRUE);
  SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  EXPECT_EQ(app().currentStop->requested(), std::optional<std::string>("Windows завершает сеанс пользователя"));
  EXPECT_TRUE(app().currentGuard->stopped() || !app().currentGuard->allowed(clock().now()));  // no erase from now
  const std::string view = ui().text(ctl::logView);
  EXPECT_NE(view.find("  Windows переходит в спящий режим.\r\n"), std::string::npos) << view;
  EXPECT_NE(view.find("  Windows вышла из спящего режима.\r\n"), std::string::npos) << view;
  EXPECT_NE(view.find("  Windows завершает сеанс пользователя: обновление прервано до стирания Flash (Flash не "
                      "изменялась).\r\n"),
            std::string::npos)
      << view;
  app().busy = false;
}

TEST_F(builtUI, CloseDestroysTheWindowWhenIdle) {
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(shell().mainWindow, nullptr);
  EXPECT_FALSE(ui().exists(ctl::logView));
}

MSG keyDown(HWND to, WPARAM vk, int scanCode) {
  MSG m{};
  m.hwnd = to;
  m.message = WM_KEYDOWN;
  m.wParam = vk;
  m.lParam = LPARAM(1 | (scanCode << 16));
  return m;
}

TEST_F(builtUI, VersionKeysAreTypedAsOnAUSKeyboard) {
  HWND field = at(ctl::versionField);
  // Before step 1 the keys go their usual way.
  EXPECT_FALSE(handleVersionKey(keyDown(field, 'Q', 0x10)));
  prep().preparation.paired = true;
  EXPECT_TRUE(handleVersionKey(keyDown(field, 'Q', 0x10)));
  EXPECT_TRUE(handleVersionKey(keyDown(field, '1', 0x02)));
  EXPECT_TRUE(handleVersionKey(keyDown(field, VK_RETURN, 0x1C)));  // swallowed
  EXPECT_FALSE(handleVersionKey(keyDown(field, VK_BACK, 0x0E)));   // left to Windows
  EXPECT_FALSE(handleVersionKey(keyDown(at(ctl::bleList), 'Q', 0x10)));
  EXPECT_EQ(ui().text(ctl::versionField), "q1");
  app().busy = true;
  EXPECT_FALSE(handleVersionKey(keyDown(field, 'Q', 0x10)));
}

// The scanner types "1.2.3" as US key positions. With a Russian layout active Windows reports the
// period key (scan code 0x34) as VK_OEM_PERIOD, which that layout turns into "ю"; the field must
// still receive "1.2.3", through the real message path of the field.
TEST_F(builtUI, VersionTypedUnderARussianLayoutKeepsTheUSCharacters) {
  HWND field = at(ctl::versionField);
  prep().preparation.paired = true;
  const std::pair<WPARAM, int> strokes[] = {
      {'1', 0x02}, {VK_OEM_PERIOD, 0x34}, {'2', 0x03}, {VK_OEM_PERIOD, 0x34}, {'3', 0x04}};
  for (auto [vk, scan] : strokes) {
    MSG m = keyDown(field, vk, scan);
    ASSERT_TRUE(handleVersionKey(m));
  }
  EXPECT_EQ(ui().text(ctl::versionField), "1.2.3");
}

// Every control where buildUI places it at `layout` (value by value), with the fonts of that DPI,
// and the barcodes drawn for their areas at it in whole-pixel modules.
void expectLaidOutAt(builtUI& t, int layout) {
  EXPECT_EQ(shell().dpi, layout);
  EXPECT_EQ(t.app().dpi, layout);
  for (const controlRow& c : controlTable()) {
    const RECT r = builtUI::placeOf(t.at(c.key));
    EXPECT_EQ(r.left, scaled(c.x, layout)) << c.text;
    EXPECT_EQ(r.top, scaled(c.y, layout)) << c.text;
    EXPECT_EQ(r.right - r.left, scaled(c.w, layout)) << c.text;
    if (c.cls != "COMBOBOX") {  // Windows sizes a closed combo box itself
      EXPECT_EQ(r.bottom - r.top, scaled(c.h, layout)) << c.text;
    }
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(t.at(c.key), WM_GETFONT, 0, 0)), fontOf(c.font)) << c.text;
  }
  for (const fontDef& f : fonts()) {
    LOGFONTW lf{};
    ASSERT_NE(GetObjectW(fontOf(f.kind), sizeof lf, &lf), 0);
    EXPECT_EQ(lf.lfHeight, -scaled(f.size, layout)) << f.face;
  }
  EXPECT_EQ(SendMessageW(t.at(ctl::pairList), CB_GETDROPPEDWIDTH, 0, 0), scaled(790, layout));
  for (auto [key, area] : {std::pair{"SX32", kUpperBarcode}, {"SX0F", kLowerBarcode}, {"SX00", kLowerBarcode}}) {
    const raster* shown = art(key);
    ASSERT_NE(shown, nullptr);
    const rect a = scaledRect(area, layout);
    ASSERT_EQ(shown->width, a.width()) << key;
    ASSERT_EQ(shown->height, a.height()) << key;
    const int module = a.width() / kBarcodeModules;
    std::vector<int> want;
    for (int w : testing_support::moduleWidths(std::string_view(key))) want.push_back(w * module);
    EXPECT_EQ(testing_support::darkRuns(*shown, shown->height / 2), want) << key;
  }
}

// The window laid out again at another DPI: as a start at that DPI lays it out, at the DPIs whose
// barcode module is whole and at one whose stretch would not be (123: a 1920 x 1080 screen at 150 %).
TEST_F(builtUI, LayoutFollowsTheDpi) {
  for (int layout : {120, 123, 144, 96}) {
    SCOPED_TRACE(layout);
    ASSERT_TRUE(applyLayoutDpi(window, layout));
    expectLaidOutAt(*this, layout);
  }
}

// The window moved to a monitor of another DPI (or the scale changed): Windows sends WM_DPICHANGED
// with the monitor's DPI and a suggested rectangle. The layout DPI is the monitor's, lowered to fit
// its screen; where it is the monitor's the window takes the suggested rectangle, else the
// suggested corner and its own size (the one WM_GETDPISCALEDSIZE asks Windows to suggest).
TEST_F(builtUI, DpiChangeLaysTheWindowOutAgain) {
  for (int monitorDpi : {120, 144, 168, 96}) {
    SCOPED_TRACE(monitorDpi);
    RECT before{};
    GetWindowRect(window, &before);
    const extent outer = outerSizeAt(monitorDpi, monitorDpi);
    const RECT suggested{before.left + 10, before.top + 20, before.left + 10 + outer.w, before.top + 20 + outer.h};
    const extent screen = monitorScreen(suggested);
    const int layout = screenFitDpi(monitorDpi, screen.w, screen.h);

    SIZE asked{};
    EXPECT_EQ(SendMessageW(window, WM_GETDPISCALEDSIZE, WPARAM(monitorDpi), reinterpret_cast<LPARAM>(&asked)), TRUE);
    EXPECT_EQ(asked.cx, outerSizeAt(layout, monitorDpi).w);
    EXPECT_EQ(asked.cy, outerSizeAt(layout, monitorDpi).h);

    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(monitorDpi, monitorDpi), reinterpret_cast<LPARAM>(&suggested));
    expectLaidOutAt(*this, layout);
    RECT now{};
    GetWindowRect(window, &now);
    const extent size = layout == monitorDpi ? outer : outerSizeAt(layout, monitorDpi);
    EXPECT_EQ(now.left, suggested.left);
    EXPECT_EQ(now.top, suggested.top);
    EXPECT_EQ(now.right - now.left, size.w);
    EXPECT_EQ(now.bottom - now.top, size.h);
  }
}

}  // namespace
}  // namespace tavo
