// The stand-in cfgmgr32.dll of the test prefix: the four Configuration Manager functions the
// program calls, handed to the simulated world in tavo_world.dll (taken from System32, like
// everything the program loads), with the program's return address, so that the world's report
// names who called. Nothing else is exported: no other DLL of Wine imports or loads cfgmgr32, so
// every other function is absent rather than stubbed, and a caller that wanted one gets null from
// GetProcAddress or fails to load, naming it. No C runtime: nothing here needs one.

#include <windows.h>

namespace {

constexpr DWORD crFailure = 0x13;  // CR_FAILURE

HMODULE world() {
  static HMODULE loaded = nullptr;
  HMODULE m = __atomic_load_n(&loaded, __ATOMIC_ACQUIRE);
  if (m == nullptr) {
    // Racing first calls each take a reference: the world pins itself anyway.
    m = LoadLibraryExW(L"tavo_world.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    __atomic_store_n(&loaded, m, __ATOMIC_RELEASE);
  }
  return m;
}

template <class F>
F worldFn(const char* name) {
  HMODULE m = world();
  return m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

}  // namespace

extern "C" {

BOOL WINAPI standInMain(HINSTANCE, DWORD, void*) { return TRUE; }

DWORD WINAPI CM_Get_Device_ID_List_SizeW(ULONG* length, const wchar_t* filter, ULONG flags) {
  using fn = DWORD(WINAPI*)(const void*, ULONG*, const wchar_t*, ULONG);
  auto f = worldFn<fn>("World_CM_Get_Device_ID_List_SizeW");
  return f ? f(__builtin_return_address(0), length, filter, flags) : crFailure;
}

DWORD WINAPI CM_Get_Device_ID_ListW(const wchar_t* filter, wchar_t* buffer, ULONG length, ULONG flags) {
  using fn = DWORD(WINAPI*)(const void*, const wchar_t*, wchar_t*, ULONG, ULONG);
  auto f = worldFn<fn>("World_CM_Get_Device_ID_ListW");
  return f ? f(__builtin_return_address(0), filter, buffer, length, flags) : crFailure;
}

DWORD WINAPI CM_Locate_DevNodeW(DWORD* node, const wchar_t* id, ULONG flags) {
  using fn = DWORD(WINAPI*)(const void*, DWORD*, const wchar_t*, ULONG);
  auto f = worldFn<fn>("World_CM_Locate_DevNodeW");
  return f ? f(__builtin_return_address(0), node, id, flags) : crFailure;
}

DWORD WINAPI CM_Get_DevNode_PropertyW(DWORD node, const void* key, ULONG* type, BYTE* buffer, ULONG* size,
                                      ULONG flags) {
  using fn = DWORD(WINAPI*)(const void*, DWORD, const void*, ULONG*, BYTE*, ULONG*, ULONG);
  auto f = worldFn<fn>("World_CM_Get_DevNode_PropertyW");
  return f ? f(__builtin_return_address(0), node, key, type, buffer, size, flags) : crFailure;
}

}  // extern "C"
