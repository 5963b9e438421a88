#include "win/seam.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>

#include "base/text.h"
#include "win/box.h"
#include "win/libs.h"
#include "win/paint_gdi.h"
#include "win/shell.h"

namespace tavo {

namespace {

constexpr int kMaxText = 32768;

int px(int v) { return scaled(v, shell().dpi); }

}  // namespace

winUi& windowsUi() {
  static winUi ui;
  return ui;
}

std::wstring u(std::string_view text) {
  std::wstring w = wide(text);
  std::erase(w, L'\0');
  return w;
}

std::string narrow(std::wstring_view text) { return toUtf8(std::u16string(text.begin(), text.end())); }

std::wstring windowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::vector<wchar_t> buf(size_t(std::min(std::max(length, 0) + 1, kMaxText + 1)), L'\0');
  GetWindowTextW(window, buf.data(), int(buf.size()));
  return std::wstring(buf.data());  // up to the first NUL
}

void winUi::add(int key, HWND control, int page) {
  controls_[key] = {control, page};
  pages_.at(size_t(page)).push_back(control);
}

void winUi::clear() {
  controls_.clear();
  for (auto& p : pages_) p.clear();
}

HWND winUi::at(int key) const {
  auto it = controls_.find(key);
  return it == controls_.end() ? nullptr : it->second.window;
}

const std::vector<HWND>& winUi::page(int list) const { return pages_.at(size_t(list)); }

int winUi::pageOf(int key) const {
  auto it = controls_.find(key);
  return it == controls_.end() ? -1 : it->second.page;
}

bool winUi::exists(int key) {
  HWND w = at(key);
  return w != nullptr && IsWindow(w);
}

std::string winUi::text(int key) {
  HWND w = at(key);
  return w ? narrow(windowText(w)) : std::string();
}

void winUi::setText(int key, const std::string& text) {
  HWND w = at(key);
  if (w == nullptr) return;
  const std::wstring t = u(text);
  if (windowText(w) != t) SetWindowTextW(w, t.c_str());
}

bool winUi::enabled(int key) {
  HWND w = at(key);
  return w && IsWindowEnabled(w);
}

void winUi::enable(int key, bool on) {
  HWND w = at(key);
  if (w && bool(IsWindowEnabled(w)) != on) EnableWindow(w, on);
}

// The control's own visibility flag: a control of a window not yet shown still counts as shown.
bool winUi::visible(int key) {
  HWND w = at(key);
  return w && (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) != 0;
}

void winUi::show(int key, bool on) {
  if (HWND w = at(key); w && visible(key) != on) ShowWindow(w, on ? SW_SHOW : SW_HIDE);
}

void winUi::focus(int key) {
  if (HWND w = at(key)) SetFocus(w);
}

bool winUi::checked(int key) {
  HWND w = at(key);
  return w && SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void winUi::appendText(int key, const std::string& text) {
  HWND w = at(key);
  if (w == nullptr) return;
  const std::wstring t = u(text);
  const WPARAM end = WPARAM(GetWindowTextLengthW(w));
  SendMessageW(w, EM_SETSEL, end, LPARAM(end));
  SendMessageW(w, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(t.c_str()));
  SendMessageW(w, EM_SCROLLCARET, 0, 0);
}

void winUi::comboReset(int key) {
  if (HWND w = at(key)) SendMessageW(w, CB_RESETCONTENT, 0, 0);
}

int winUi::comboAdd(int key, const std::string& text) {
  HWND w = at(key);
  if (w == nullptr) return comboError;
  const std::wstring t = u(text);
  return int(SendMessageW(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str())));
}

int winUi::comboInsert(int key, int index, const std::string& text) {
  HWND w = at(key);
  if (w == nullptr) return comboError;
  const std::wstring t = u(text);
  return int(SendMessageW(w, CB_INSERTSTRING, WPARAM(index), reinterpret_cast<LPARAM>(t.c_str())));
}

int winUi::comboDelete(int key, int index) {
  HWND w = at(key);
  if (w == nullptr) return comboError;
  return int(SendMessageW(w, CB_DELETESTRING, WPARAM(index), 0));
}

void winUi::comboSelect(int key, int index) {
  if (HWND w = at(key)) SendMessageW(w, CB_SETCURSEL, WPARAM(index), 0);
}

int winUi::comboSelection(int key) {
  HWND w = at(key);
  if (w == nullptr) return -1;
  const LRESULT r = SendMessageW(w, CB_GETCURSEL, 0, 0);
  return r == CB_ERR ? -1 : int(r);
}

void winUi::setProgress(int key, int percent) {
  if (HWND w = at(key)) SendMessageW(w, PBM_SETPOS, WPARAM(percent), 0);
}

void winUi::invalidate(const rect& r) {
  const RECT area{px(r.left), px(r.top), px(r.right), px(r.bottom)};
  if (HWND w = shell().mainWindow) InvalidateRect(w, &area, FALSE);
}

int winUi::messageBox(const std::string& text, uint32_t flags) { return programBox(text, flags); }

intptr_t winUi::openLink(const std::string& target) {
  const std::wstring t = u(target);
  return reinterpret_cast<intptr_t>(
      shellExecuteW(shell().mainWindow, L"open", t.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
}

}  // namespace tavo
