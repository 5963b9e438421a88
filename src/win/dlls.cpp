#include "win/dlls.h"

namespace tavo {

bool loadDllsFromSystem32Only() { return SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) != 0; }

// The flag applies to the DLL's own imports as well: none of them is looked for beside the exe
// either.
HMODULE loadSystemDll(const wchar_t* name) { return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32); }

void systemDll::reset() {
  if (module_ != nullptr) FreeLibrary(module_);
  module_ = nullptr;
}

}  // namespace tavo
