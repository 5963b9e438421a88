#include "win/ui.h"

#include <commctrl.h>

#include <array>
#include <string>

#include "app/actions.h"
#include "app/controls.h"
#include "app/layout.h"
#include "app/log.h"
#include "app/preparation_flow.h"
#include "app/session.h"
#include "app/version_input.h"
#include "base/format.h"
#include "win/box.h"
#include "win/dlls.h"
#include "win/front.h"
#include "win/paint.h"
#include "win/seam.h"
#include "win/shell.h"
#include "win/theme.h"
#include "win/warning.h"

namespace tavo {

namespace {

constexpr int kFontKinds = 8;
std::array<HFONT, kFontKinds> gFonts{};
fontSet gPaintFonts;

int px(int v) { return scaled(v, shell().dpi); }

HFONT makeFont(const fontDef& f) {
  const std::wstring face = u(f.face);
  return CreateFontW(-px(f.size), 0, 0, 0, f.weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, face.c_str());
}

LRESULT send(HWND w, UINT message, WPARAM wparam, LPARAM lparam) { return SendMessageW(w, message, wparam, lparam); }

// SetWindowTheme(w, L"", L""): the control drops its visual style, so that the colours it is
// given take effect. UxTheme is no KnownDLL, so it is not imported but taken from System32 here;
// without it the control keeps its theme. The choice is stored with the window, not in uxtheme,
// so the DLL is freed again at once.
void dropVisualStyle(HWND w) {
  using setWindowTheme = HRESULT(WINAPI*)(HWND, const wchar_t*, const wchar_t*);
  const systemDll uxtheme(L"uxtheme.dll");
  if (auto f = uxtheme.proc<setWindowTheme>("SetWindowTheme")) f(w, L"", L"");
}

// What a control's size at the DPI asks for besides its place.
void settleSize(int key, HWND w) {
  if (key != ctl::pairList) return;
  // A width below the list's present one is refused (Wine's combo box, as its model Windows'):
  // a width of 1 first gives the list back the box's own width.
  send(w, CB_SETDROPPEDWIDTH, 1, 0);
  send(w, CB_SETDROPPEDWIDTH, WPARAM(px(790)), 0);
}

// What a control needs right after it is created.
void settle(int key, HWND w) {
  settleSize(key, w);
  switch (key) {
    case ctl::versionField:
      send(w, EM_LIMITTEXT, 512, 0);
      disableVersionIME(windowSession());  // the front end's detachVersionIME
      break;
    case ctl::bleList: send(w, CB_LIMITTEXT, 512, 0); break;
    case ctl::progressBar:
      send(w, PBM_SETRANGE32, 0, 100);
      dropVisualStyle(w);  // so that the colours below take effect
      break;
    case ctl::logView: send(w, EM_LIMITTEXT, 2000000, 0); break;
    default: break;
  }
}

Status createControl(HWND window, const controlRow& c) {
  const std::wstring cls = u(c.cls);
  const std::wstring t = u(c.text);
  HWND w = CreateWindowExW(c.exStyle, cls.c_str(), t.c_str(), c.style | WS_CHILD | WS_VISIBLE, px(c.x), px(c.y),
                           px(c.w), px(c.h), window, reinterpret_cast<HMENU>(static_cast<intptr_t>(c.id)),
                           shell().moduleHandle, nullptr);
  if (w == nullptr) return failf("CreateWindow %s: %v", c.cls, lastError());
  if (HFONT f = fontOf(c.font)) send(w, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
  windowsUi().add(c.key, w, c.page);
  setControlRole(w, c.role.empty() ? "Card" : c.role);
  settle(c.key, w);
  return ok();
}

// The progress bar in the active theme: its background and bar colours.
void colourProgressBar() {
  HWND bar = windowsUi().at(ctl::progressBar);
  if (bar == nullptr) return;
  send(bar, PBM_SETBKCOLOR, 0, LPARAM(colour(colorKey::Background)));
  send(bar, PBM_SETBARCOLOR, 0, LPARAM(colour(colorKey::Accent)));
}

}  // namespace

HFONT fontOf(fontKind kind) { return gFonts[size_t(kind)]; }

const fontSet& paintFonts() { return gPaintFonts; }

void deleteFonts() {
  for (HFONT& f : gFonts) {
    if (f != nullptr) DeleteObject(f);
    f = nullptr;
  }
  gPaintFonts = {};
}

namespace {
void makeFonts() {
  for (const fontDef& f : fonts()) gFonts[size_t(f.kind)] = makeFont(f);
  using enum fontKind;
  gPaintFonts = {fontOf(normal), fontOf(small), fontOf(section), fontOf(header), fontOf(ringLabel), fontOf(log)};
}
}  // namespace

Status buildUI(HWND window) {
  makeFonts();
  // The table lists page 0, then page 1, then page 2: the order of creation.
  for (const controlRow& c : controlTable()) {
    if (auto r = createControl(window, c); !r) return r;
  }
  colourProgressBar();
  showPage(windowSession(), 1);
  appendLog(windowSession(), fmt("%s %s. Подготовка: сопряжение → SX32 → SX0F → удаление связи → SX00 → BLE.",
                                 programTitle, programVersion));
  return ok();
}

void rescaleUI() {
  const std::array<HFONT, kFontKinds> old = gFonts;
  makeFonts();
  // Drawn again once all are in place (the caller repaints the window with its children).
  for (const controlRow& c : controlTable()) {
    if (HWND w = windowsUi().at(c.key))
      SetWindowPos(w, nullptr, px(c.x), px(c.y), px(c.w), px(c.h), SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  }
  for (const controlRow& c : controlTable()) {
    HWND w = windowsUi().at(c.key);
    if (w == nullptr) continue;
    if (HFONT f = fontOf(c.font)) send(w, WM_SETFONT, reinterpret_cast<WPARAM>(f), FALSE);
    settleSize(c.key, w);
  }
  restyleOtaWarning();
  for (HFONT f : old)
    if (f != nullptr) DeleteObject(f);
}

void showTrainingHint(std::string_view version) {
  if (HWND field = windowsUi().at(ctl::versionField)) {
    const std::wstring cue = u(fmt("Тренажёр: введите %s", version));
    send(field, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(cue.c_str()));
  }
  appendLog(windowSession(), fmt("Тренажёр: сканера нет. На шаге 2 введите в поле версии с клавиатуры то, что сканер "
                                 "впечатал бы в ответ на SX32: %s.",
                                 version));
}

// ImmAssociateContext(field, NULL) when imm32 has it: no input method composes in the field.
// The association belongs to the window, so imm32 is freed again at once (user32 keeps it loaded
// in every GUI process anyway).
void detachVersionIME() {
  HWND field = windowsUi().at(ctl::versionField);
  if (field == nullptr) return;
  using associate = HANDLE(WINAPI*)(HWND, HANDLE);
  const systemDll imm(L"imm32.dll");
  if (auto f = imm.proc<associate>("ImmAssociateContext")) f(field, nullptr);
}

}  // namespace tavo
