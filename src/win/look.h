#pragma once
// How the main window looks: its background, the owner-drawn buttons, the colours of the standard
// controls, the theme switch and the search rings. program.cmake builds the plain painter
// (plain.cpp) unless render.cmake names the sources of the themed one in TAVO_WIN_PAINT_SOURCES;
// either defines every function below. UI thread only.

#include <windows.h>

#include "base/clock.h"

namespace tavo {

// Once at start-up, before the main window is created.
void initTheme();
// "Тёмная тема" / "Светлая тема" (control 113).
void toggleTheme();
// WM_PAINT: the whole client area.
void paintWindow(HWND window);
// WM_DRAWITEM; false when the item is not one of ours.
bool drawButton(const DRAWITEMSTRUCT& item);
// WM_CTLCOLOREDIT, WM_CTLCOLORLISTBOX, WM_CTLCOLORBTN, WM_CTLCOLORSTATIC: the brush to answer with.
HBRUSH controlColor(HDC dc, HWND control, UINT message);
// WM_DESTROY: deletes every cached brush and starts an empty cache.
void deleteBrushes();

// The BLE search ring: the search started, or ended (completed or not), at a time.
void bleSearchStarted(TimePoint now);
void bleSearchEnded(bool completed, TimePoint now);
// Every UI tick, after the events: advances the rings.
void updateSearchRings(TimePoint now);

}  // namespace tavo
