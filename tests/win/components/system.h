#pragma once
// The system side of the components: combase's strings and ole32's task memory, as the hosted
// simulated runtime takes them (sim/rt/runtime.h, hostedPlatform), and how the components see,
// from inside the process, whether the program gave back what they handed it.

#include <windows.h>

#include <string>

#include "winrt/platform.h"

namespace tavo::world {

// The system's table from combase and ole32 (System32), or why not. Every string created through
// it keeps one reference of the components' own, so that at the end its count tells whether the
// program still holds one; the count's place in an HSTRING is checked here first.
std::string loadSystem(platformTable& out);

// Takes out of the ledger every string the fakes handed out that nobody but the components holds
// any more; what stays is what the program left behind.
void sweepStrings();

// From now on every CoTaskMem block that the program or the components allocate enters the ledger
// and leaves it when freed, whoever frees it (an IMallocSpy). "" or why not.
std::string watchTaskMemory();

// The file name of the module that holds the code at p ("combase.dll"), "?" outside any.
std::string moduleOf(const void* p);
HMODULE thisModule();

}  // namespace tavo::world
