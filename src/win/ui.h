#pragma once
// The controls of the main window: their fonts, their creation, and the page shown.

#include <windows.h>

#include <string_view>

#include "base/error.h"

namespace tavo {

enum class fontKind;  // app/layout.h
struct fontSet;       // win/paint.h

// Creates the fonts and every control of both pages in the main window, shows page 1 and writes
// the start line of the log. A control that cannot be created fails start-up.
Status buildUI(HWND window);

// The font of a kind; null for none or before buildUI.
HFONT fontOf(fontKind kind);
// The fonts as the painters take them.
const fontSet& paintFonts();
// WM_DESTROY: deletes the fonts that exist.
void deleteFonts();

// The window's DPI changed (shell().dpi holds the new one): every control is placed and given fonts
// again as buildUI places them at that DPI; the old fonts are deleted once no control uses them.
void rescaleUI();

// The training program's hint to the trainee, who has no scanner to answer SX32: shown in the empty
// version field (its cue, also while the field has the focus) and logged after the start line,
// with the version the simulated scanner would type.
void showTrainingHint(std::string_view version);

// Detaches the input method from the version field: the scanner's key strokes are mapped to
// characters as they come (handleVersionKey).
void detachVersionIME();

}  // namespace tavo
