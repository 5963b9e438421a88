#include "win/ui.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <array>
#include <string>

#include "app/actions.h"
#include "app/controls.h"
#include "app/layout.h"
#include "app/log.h"
#include "app/preparation_flow.h"
#include "app/state.h"
#include "app/version_input.h"
#include "base/format.h"
#include "win/box.h"
#include "win/paint.h"
#include "win/seam.h"
#include "win/shell.h"
#include "win/theme.h"

namespace tavo {

namespace {

constexpr int kFontKinds = 7;
std::array<HFONT, kFontKinds> gFonts{};
fontSet gPaintFonts;

int px(int v) { return scaled(v, shell().dpi); }

HFONT makeFont(const fontDef& f) {
  const std::wstring face = u(f.face);
  return CreateFontW(-px(f.size), 0, 0, 0, f.weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH,
                     face.c_str());
}

LRESULT send(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
  return SendMessageW(w, message, wparam, lparam);
}

// What a control needs right after it is created.
void settle(int key, HWND w) {
  switch (key) {
    case ctl::pairList: send(w, CB_SETDROPPEDWIDTH, WPARAM(px(790)), 0); break;
    case ctl::versionField:
      send(w, EM_LIMITTEXT, 512, 0);
      disableVersionIME();  // the preparation flow's hook: detachVersionIME
      break;
    case ctl::bleList: send(w, CB_LIMITTEXT, 512, 0); break;
    case ctl::progressBar:
      send(w, PBM_SETRANGE32, 0, 100);
      SetWindowTheme(w, L"", L"");  // so that the colours below take effect
      break;
    case ctl::logView: send(w, EM_LIMITTEXT, 2000000, 0); break;
    default: break;
  }
}

Status createControl(HWND window, const controlRow& c) {
  const std::wstring cls = u(c.cls);
  const std::wstring t = u(c.text);
  HWND w = CreateWindowExW(c.exStyle, cls.c_str(), t.c_str(), c.style | WS_CHILD | WS_VISIBLE,
                           px(c.x), px(c.y), px(c.w), px(c.h), window,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(c.id)), shell().moduleHandle,
                           nullptr);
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

Status buildUI(HWND window) {
  for (const fontDef& f : fonts()) gFonts[size_t(f.kind)] = makeFont(f);
  using enum fontKind;
  gPaintFonts = {fontOf(normal), fontOf(small), fontOf(section), fontOf(header), fontOf(ringLabel), fontOf(log)};
  // The table lists page 0, then page 1, then page 2: the order of creation.
  for (const controlRow& c : controlTable()) {
    if (auto r = createControl(window, c); !r) return r;
  }
  colourProgressBar();
  showPage(1);
  appendLog(fmt("%s %s. Подготовка: сопряжение → SX32 → SX0F → удаление связи → SX00 → BLE.",
                programTitle, programVersion));
  return ok();
}

// ImmAssociateContext(field, NULL) when imm32 has it: no input method composes in the field.
void detachVersionIME() {
  HWND field = windowsUi().at(ctl::versionField);
  if (field == nullptr) return;
  using associate = HANDLE(WINAPI*)(HWND, HANDLE);
  HMODULE imm = LoadLibraryW(L"imm32.dll");
  if (imm == nullptr) return;
  if (auto f = reinterpret_cast<associate>(
          reinterpret_cast<void*>(GetProcAddress(imm, "ImmAssociateContext")))) {
    f(field, nullptr);
  }
}

}  // namespace tavo
