#pragma once
// The real platform seam of the Windows program: the functions of combase, ole32, cfgmgr32,
// kernel32 and winmm, resolved from their DLLs when first used. A function that a DLL does not
// export fails like the entries of an uninstalled table (E_NOTIMPL, null, CR_FAILURE,
// TIMERR_NOCANDO).

#include "winrt/platform.h"

namespace tavo {

const platformTable& windowsPlatform();
// setPlatform(&windowsPlatform()), once at program start.
void installWindowsPlatform();

}  // namespace tavo
