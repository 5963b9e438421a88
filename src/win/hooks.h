#pragma once
// The operations of other parts that the application logic calls through its hooks.

namespace tavo {

// Once at start-up, after the application state has been reset onto the Win32 Ui.
void installHooks();

}  // namespace tavo
