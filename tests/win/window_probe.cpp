// tavo-window-probe: the program's own window, on this Windows (Wine here), through one update of
// the simulated world in real time, with the real controls, timer and message loop. A probe
// thread sends the window a message every 50 ms and times its answer. Prints one line:
//   verbose|plain update S s, longest unanswered probe MS ms, longest tick gap MS ms, TICKS ticks, log BYTES bytes
// The operator's answers are given without boxes (every question Yes), the BIN without a dialog.
//   tavo-window-probe.exe [--verbose] [--size BYTES] [--speed N]   (bench/window.sh runs it)

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/commands.h"
#include "app/controls.h"
#include "app/preparation_flow.h"
#include "app/session.h"
#include "app/ui.h"
#include "sim/rt/fakes.h"
#include "sim/rt/runtime.h"
#include "sim/world/training_clock.h"
#include "sim/world/world.h"
#include "win/dlls.h"
#include "win/front.h"
#include "win/libs.h"
#include "win/seam.h"
#include "win/shell.h"
#include "win/theme.h"
#include "win/ui.h"
#include "win/window.h"

namespace tavo {
namespace {

using steady = std::chrono::steady_clock;

double msSince(steady::time_point t) { return std::chrono::duration<double, std::milli>(steady::now() - t).count(); }

// The window's own Ui, with the boxes and the open dialog answered at once.
class answeringUi final : public Ui {
 public:
  std::string firmware;
  std::vector<std::string> boxes;
  steady::time_point lastBoxAt{};
  bool finished = false;  // the box that ends the update was shown

  bool exists(int key) override { return w().exists(key); }
  std::string text(int key) override { return w().text(key); }
  void setText(int key, const std::string& t) override { w().setText(key, t); }
  bool enabled(int key) override { return w().enabled(key); }
  void enable(int key, bool on) override { w().enable(key, on); }
  bool visible(int key) override { return w().visible(key); }
  void show(int key, bool on) override { w().show(key, on); }
  void focus(int key) override { w().focus(key); }
  bool checked(int key) override { return w().checked(key); }
  void appendText(int key, const std::string& t) override { w().appendText(key, t); }
  void comboReset(int key) override { w().comboReset(key); }
  int comboAdd(int key, const std::string& t) override { return w().comboAdd(key, t); }
  int comboInsert(int key, int index, const std::string& t) override { return w().comboInsert(key, index, t); }
  int comboDelete(int key, int index) override { return w().comboDelete(key, index); }
  void comboSelect(int key, int index) override { w().comboSelect(key, index); }
  int comboSelection(int key) override { return w().comboSelection(key); }
  void setProgress(int key, int percent) override { w().setProgress(key, percent); }
  void invalidate(const rect& r) override { w().invalidate(r); }
  clipboardResult setClipboard(std::string_view t) override { return w().setClipboard(t); }
  intptr_t openLink(const std::string&) override { return 42; }
  fileDialogAnswer fileDialog(const fileDialogRequest&) override { return {firmware, 0}; }
  int messageBox(const std::string& t, uint32_t flags) override {
    boxes.push_back(t);
    lastBoxAt = steady::now();
    if (t.starts_with("Передача прошивки завершена") || t.starts_with("Обновление не завершено")) {
      finished = true;
      PostQuitMessage(0);
    }
    return (flags & 0xF) == mb::yesNo ? button::yes : button::ok;
  }

 private:
  static winUi& w() { return windowsUi(); }
};

struct options {
  bool verbose = false;
  uint64_t size = 256 * 1024;
  double speed = 1;
};

options parse(int argc, wchar_t** argv) {
  options o;
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view a(argv[i]);
    if (a == L"--verbose") o.verbose = true;
    else if (a == L"--size" && i + 1 < argc) o.size = std::wcstoull(argv[++i], nullptr, 10);
    else if (a == L"--speed" && i + 1 < argc) o.speed = std::wcstod(argv[++i], nullptr);
  }
  return o;
}

constexpr wchar_t kClass[] = L"tavo_window_probe";

appState& app() { return windowSession().app; }
prepState& prep() { return windowSession().prep; }
Ui& ui() { return windowSession().ui(); }

HWND createWindow() {
  mainShell& s = shell();
  s.dpi = 96;
  app().dpi = 96;
  s.moduleHandle = GetModuleHandleW(nullptr);
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  initCommonControlsEx(&icc);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = wndProc;
  wc.hInstance = s.moduleHandle;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kClass;
  if (RegisterClassExW(&wc) == 0) return nullptr;
  if (!initTheme(96)) return nullptr;
  s.mainWindow =
      CreateWindowExW(0, kClass, kWindowTitle, kWindowStyle, 0, 0, 916, 775, nullptr, nullptr, s.moduleHandle, nullptr);
  if (s.mainWindow == nullptr || !buildUI(s.mainWindow)) return nullptr;
  SetTimer(s.mainWindow, kUiTimer, kUiTimerMs, nullptr);
  ShowWindow(s.mainWindow, SW_SHOW);
  UpdateWindow(s.mainWindow);
  return s.mainWindow;
}

// Page 2 after a complete preparation, the scanner's row listed and picked as after a search.
void prepare() {
  const pairedDevice scanner = sim::confirmedScanner();
  preparation& p = prep().preparation;
  p.confirmPair(scanner.ID);
  p.record(sim::standardWorld().version);
  p.confirmClose();
  p.confirmUnpaired();
  p.confirmHID();
  app().confirmedScanner = scanner;
  showPage(windowSession(), 2);
  const device target{
      .Address = sim::scannerAddress, .Name = sim::scannerName, .RSSI = -58, .OTA = true, .AddressType = addressRandom};
  app().bleDevices.push_back(target);
  const int row = ui().comboAdd(ctl::bleList, target.Label());
  ui().comboSelect(ctl::bleList, row);
  onCommand(windowSession(), ctl::bleList, note::selChange);
}

}  // namespace
}  // namespace tavo

extern "C" int wmain(int argc, wchar_t** argv) {
  using namespace tavo;
  loadDllsFromSystem32Only();
  const options o = parse(argc, argv);

  const std::filesystem::path file = std::filesystem::temp_directory_path() / "tavo-window-probe.bin";
  {
    std::vector<char> image(o.size);
    for (size_t i = 0; i < image.size(); ++i) image[i] = char(i * 7 + 3);
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(image.data(), std::streamsize(image.size()));
  }

  setPlatform(&sim::simPlatform());
  sim::resetRuntime();
  sim::registerBufferClass();
  // As in the training program: they live as long as the process.
  auto* paced = new sim::pacedClock(o.speed);
  setClock(paced->clock());
  new sim::simWorld(sim::standardWorld(), paced->clock());

  answeringUi answers;
  answers.firmware = file.string();
  openWindowSession(answers);
  HWND window = createWindow();
  if (window == nullptr) {
    std::fprintf(stderr, "tavo-window-probe: no window\n");
    return 2;
  }
  prepare();
  SendMessageW(windowsUi().at(ctl::verbose), BM_SETCHECK, o.verbose ? BST_CHECKED : BST_UNCHECKED, 0);
  onCommand(windowSession(), ctl::browse, note::clicked);
  const steady::time_point started = steady::now();
  onCommand(windowSession(), ctl::startOTA, note::clicked);
  if (!app().busy) {
    std::fprintf(stderr, "tavo-window-probe: the update did not start\n");
    return 2;
  }

  // The probe: a message every 50 ms, and how long the window left it unanswered.
  std::atomic<bool> stop = false;
  std::atomic<double> longestProbe = 0;
  std::thread probe([&] {
    while (!stop) {
      const steady::time_point sent = steady::now();
      DWORD_PTR r = 0;
      SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &r);
      longestProbe = std::max(longestProbe.load(), msSince(sent));
      Sleep(50);
    }
  });

  double longestTick = 0;
  int ticks = 0;
  steady::time_point lastTick = steady::now();
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    if (m.message == WM_TIMER && m.hwnd == window) {
      longestTick = std::max(longestTick, msSince(lastTick));
      lastTick = steady::now();
      ++ticks;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  const double took = std::chrono::duration<double>(answers.lastBoxAt - started).count();
  stop = true;
  probe.join();

  const bool ok = answers.finished && app().otaSucceeded;
  std::printf(
      "%s update %.2f s, longest unanswered probe %.0f ms, longest tick gap %.0f ms, %d ticks, log %zu "
      "bytes%s\n",
      o.verbose ? "verbose" : "plain", took, longestProbe.load(), longestTick, ticks, app().fullLog.size(),
      ok ? "" : " (UPDATE FAILED)");
  std::fflush(stdout);
  std::error_code ec;
  std::filesystem::remove(file, ec);
  // Workers of the simulated world may still be inside it: end without waiting for them.
  ExitProcess(ok ? 0 : 1);
}
