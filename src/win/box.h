#pragma once
// Message boxes under the program title, and the system's text for a Windows error code.

#include <windows.h>

#include <string>
#include <string_view>

#include "base/error.h"

namespace tavo {

inline constexpr char kProgramTitle[] = "SORNVAL TAVO OTA UPGRADE";

// MessageBoxW under the program title, owned by the main window once it exists; returns the
// button pressed.
int programBox(std::string_view text, UINT flags);

// The system's message for `code` (FormatMessageW), without the trailing line break.
Error systemError(DWORD code);
// The system's message for GetLastError(), read at once.
Error lastError();

}  // namespace tavo
