#pragma once
// The seam between the application logic and the controls of the main window. Controls are named
// by a key: the control's window id where it has one, otherwise one of our own keys for the
// controls created with id 0. The Win32 side maps keys to windows and messages; the headless side
// keeps the states in memory and answers boxes and dialogs from a script.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/geometry.h"
#include "base/text.h"
#include "render/controls.h"

namespace tavo {

// Message-box styles and answers, with the values Windows gives them.
namespace mb {
inline constexpr uint32_t ok = 0x0;
inline constexpr uint32_t yesNoCancel = 0x3;
inline constexpr uint32_t yesNo = 0x4;
inline constexpr uint32_t iconError = 0x10;
inline constexpr uint32_t iconQuestion = 0x20;
inline constexpr uint32_t iconWarning = 0x30;
inline constexpr uint32_t iconInformation = 0x40;
inline constexpr uint32_t defButton2 = 0x100;
inline constexpr uint32_t defButton3 = 0x200;
inline constexpr uint32_t question = yesNo | iconWarning | defButton2;  // 308
}  // namespace mb

namespace button {
inline constexpr int ok = 1;
inline constexpr int cancel = 2;
inline constexpr int yes = 6;
inline constexpr int no = 7;
}  // namespace button

// Control notifications, as WM_COMMAND carries them in the high word.
namespace note {
inline constexpr int clicked = 0;          // BN_CLICKED
inline constexpr int selChange = 1;        // CBN_SELCHANGE
inline constexpr int editChange = 5;       // CBN_EDITCHANGE
inline constexpr int closeUp = 8;          // CBN_CLOSEUP
inline constexpr int selEndOk = 9;         // CBN_SELENDOK
inline constexpr int selEndCancel = 10;    // CBN_SELENDCANCEL
inline constexpr int editChanged = 0x300;  // EN_CHANGE
}  // namespace note

inline constexpr int comboError = -1;       // CB_ERR
inline constexpr int comboErrorSpace = -2;  // CB_ERRSPACE

// One common file dialog, as the application asks for it.
struct fileDialogRequest {
  bool save = false;
  std::string title;
  std::vector<std::pair<std::string, std::string>> filter;  // description, pattern
  int filterIndex = 1;
  std::string defExt;
  std::string initialName;
  uint32_t flags = 0;  // OFN_* values
};

// The dialog's outcome: the chosen path; an empty path with code 0 when the operator cancelled;
// otherwise the extended error code of the dialog.
struct fileDialogAnswer {
  std::string path;
  uint32_t code = 0;
};

// What the clipboard takes of UTF-8 text: its UTF-16 units, without its NULs. Both sides of the seam
// size the clipboard's memory with the first and fill it with the second, so that a log of hundreds
// of megabytes is converted straight into that memory and held nowhere else a second time.
inline size_t clipboardUnits(std::string_view utf8) {
  size_t n = 0;
  eachUtf16Unit(utf8, [&](char16_t u) { n += u != 0; });
  return n;
}
// Writes clipboardUnits(utf8) units to out.
inline void writeClipboardUnits(std::string_view utf8, char16_t* out) {
  eachUtf16Unit(utf8, [&](char16_t u) {
    if (u != 0) *out++ = u;
  });
}

enum class clipboardResult {
  done,
  notOpened,  // the clipboard could not be opened
  noMemory,   // its memory could not be allocated or locked
  notTaken,   // emptying it or handing it the text failed
};

// All texts are UTF-8. Every call is made on the UI thread.
class Ui {
 public:
  virtual ~Ui() = default;

  virtual bool exists(int key) = 0;
  virtual std::string text(int key) = 0;
  virtual void setText(int key, const std::string& text) = 0;
  virtual bool enabled(int key) = 0;
  virtual void enable(int key, bool on) = 0;
  virtual bool visible(int key) = 0;
  virtual void show(int key, bool on) = 0;
  virtual void focus(int key) = 0;
  virtual bool checked(int key) = 0;

  // Edit controls: puts text at the end and scrolls it into view (not undoable).
  virtual void appendText(int key, const std::string& text) = 0;

  // Combo boxes. add and insert return the row index, or comboError / comboErrorSpace; delete
  // returns the number of rows left, or comboError.
  virtual void comboReset(int key) = 0;
  virtual int comboAdd(int key, const std::string& text) = 0;
  virtual int comboInsert(int key, int index, const std::string& text) = 0;
  virtual int comboDelete(int key, int index) = 0;
  virtual void comboSelect(int key, int index) = 0;  // -1 clears the selection
  virtual int comboSelection(int key) = 0;           // -1 for none

  virtual void setProgress(int key, int percent) = 0;
  // Repaints part of the main window's client area (96-DPI units), without erasing.
  virtual void invalidate(const rect& r) = 0;

  // A modal box titled with the program title; returns the button pressed.
  virtual int messageBox(const std::string& text, uint32_t flags) = 0;
  virtual fileDialogAnswer fileDialog(const fileDialogRequest& request) = 0;
  // Hands the text to the clipboard as CF_UNICODETEXT, converted into the clipboard's memory
  // (clipboardUnits, writeClipboardUnits).
  virtual clipboardResult setClipboard(std::string_view utf8) = 0;
  // Opens a link with the shell; returns ShellExecuteW's result (32 or less is a failure).
  virtual intptr_t openLink(const std::string& target) = 0;
};

}  // namespace tavo
