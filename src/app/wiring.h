#pragma once
// The shell's platform hooks: the BLE scan, the OTA link, the Windows Runtime apartment of a
// worker, the keep-awake call and the timer resolution, all through the platform seam, so that the
// same code runs on Windows and on the simulated platform.

#include "app/state.h"

namespace tavo {

void installPlatformHooks(appHooks& h);

}  // namespace tavo
