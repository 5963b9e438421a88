#pragma once
// The Ui seam on Win32: the controls of the main window by key, their colour roles and pages, and
// the boxes, dialogs, clipboard and links of the main window.

#include <windows.h>

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/ui.h"

namespace tavo {

class winUi final : public Ui {
 public:
  // Registers a created control under its key, on its page (0 = every page).
  void add(int key, HWND control, int page);
  // Forgets every control (the window is gone).
  void clear();
  HWND at(int key) const;
  // The controls of a page list (0, 1 or 2), in creation order.
  const std::vector<HWND>& page(int list) const;
  int pageOf(int key) const;

  bool exists(int key) override;
  std::string text(int key) override;
  void setText(int key, const std::string& text) override;
  bool enabled(int key) override;
  void enable(int key, bool on) override;
  bool visible(int key) override;
  void show(int key, bool on) override;
  void focus(int key) override;
  bool checked(int key) override;
  void appendText(int key, const std::string& text) override;
  void comboReset(int key) override;
  int comboAdd(int key, const std::string& text) override;
  int comboInsert(int key, int index, const std::string& text) override;
  int comboDelete(int key, int index) override;
  void comboSelect(int key, int index) override;
  int comboSelection(int key) override;
  void setProgress(int key, int percent) override;
  void invalidate(const rect& r) override;
  int messageBox(const std::string& text, uint32_t flags) override;
  fileDialogAnswer fileDialog(const fileDialogRequest& request) override;
  clipboardResult setClipboard(std::string_view utf8) override;
  intptr_t openLink(const std::string& target) override;

 private:
  struct entry {
    HWND window;
    int page;
  };
  std::map<int, entry> controls_;
  std::array<std::vector<HWND>, 3> pages_;
};

// The program's one instance.
winUi& windowsUi();

// A window's text: at most 32768 units, up to the first NUL.
std::wstring windowText(HWND window);
// NUL-terminated UTF-16 of UTF-8 text; NULs inside the text are dropped.
std::wstring u(std::string_view text);
std::string narrow(std::wstring_view text);

// The filter of a file dialog: description and pattern, each ended by a NUL, the list ended by a
// second NUL.
std::wstring dialogFilter(const fileDialogRequest& request);

}  // namespace tavo
