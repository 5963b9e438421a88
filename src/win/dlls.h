#pragma once
// Where the program's DLLs come from: System32 only. Windows otherwise looks for a DLL that is
// not one of its KnownDLLs in the program's own folder first, and operators run the exe from
// wherever it was downloaded to, where anyone may have left a DLL of the same name.
//
// The import table is resolved before any of this runs, in the default order, and so are the
// imports of the DLLs it names: it may name only KnownDLLs, which always come from System32
// (scripts/check-imports.sh holds it to that list). Everything else is loaded here, at run time.

#include <windows.h>

#include <utility>

namespace tavo {

// The first call of every program's entry: from then on a load by bare name, ours or one that a
// system DLL makes on our behalf, searches System32 only (not the exe's folder, the current
// directory or PATH). False when Windows refused; the loads below still say System32 themselves.
bool loadDllsFromSystem32Only();

// LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32): null when the DLL is missing. For
// a DLL that stays loaded until the process ends; otherwise systemDll.
HMODULE loadSystemDll(const wchar_t* name);

// The function `name` that module m exports, as a pointer of type F; null when m is null or the
// export is missing.
template <class F>
F exported(HMODULE m, const char* name) {
  if (m == nullptr) return nullptr;
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

// A DLL taken from System32 only, freed when its owner goes. Empty when the DLL is missing or
// refused; its functions are then all missing too.
class systemDll {
 public:
  systemDll() = default;
  explicit systemDll(const wchar_t* name) : module_(loadSystemDll(name)) {}
  ~systemDll() { reset(); }
  systemDll(systemDll&& o) noexcept : module_(std::exchange(o.module_, nullptr)) {}
  systemDll& operator=(systemDll&& o) noexcept {
    if (this != &o) {
      reset();
      module_ = std::exchange(o.module_, nullptr);
    }
    return *this;
  }
  systemDll(const systemDll&) = delete;
  systemDll& operator=(const systemDll&) = delete;

  HMODULE get() const { return module_; }
  explicit operator bool() const { return module_ != nullptr; }
  void reset();

  template <class F>
  F proc(const char* name) const {
    return exported<F>(module_, name);
  }

 private:
  HMODULE module_ = nullptr;
};

}  // namespace tavo
