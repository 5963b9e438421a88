#pragma once
// The real platform seam of the Windows program: the functions of combase, ole32, cfgmgr32 and
// kernel32, resolved from their DLLs when first installed. A function that a DLL does not
// export fails like the entries of an uninstalled table (E_NOTIMPL, null, CR_FAILURE).

#include "winrt/platform.h"

namespace tavo {

const platformTable& windowsPlatform();
// setPlatform(&windowsPlatform()), once at program start.
void installWindowsPlatform();

}  // namespace tavo
