#pragma once
// The operations of other parts that the application logic calls through its hooks.

namespace tavo {

// Once at start-up, after the application state has been reset onto the Win32 Ui: the
// preparation and pairing flows, the platform's BLE scan and OTA link, the theme switch and the
// search rings.
void installHooks();

}  // namespace tavo
