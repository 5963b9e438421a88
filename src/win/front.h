#pragma once
// The window's session: the one update road of the window, with the window as its front end
// (the Win32 Ui, the search rings, the theme switch, the version field's input method) and the
// Windows Runtime as its platform.

#include "app/session.h"

namespace tavo {

// A fresh session of the window on `ui` (start-up; tests drive the window through another Ui);
// the previous session goes.
scannerSession& openWindowSession(Ui& ui);
// The session openWindowSession made.
scannerSession& windowSession();

}  // namespace tavo
