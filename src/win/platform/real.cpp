#include "win/platform/real.h"

#include <windows.h>

#include <cstddef>

#include "win/dlls.h"

namespace tavo {
namespace {

constexpr CONFIGRET crFailure = 0x13;  // CR_FAILURE

// The DLL signatures, in Win32 types.
struct realFns {
  HRESULT(WINAPI* roInitialize)(int);
  void(WINAPI* roUninitialize)();
  HRESULT(WINAPI* roGetActivationFactory)(void*, const GUID*, void**);
  HRESULT(WINAPI* roActivateInstance)(void*, void**);
  HRESULT(WINAPI* windowsCreateString)(const wchar_t*, UINT32, void**);
  HRESULT(WINAPI* windowsDeleteString)(void*);
  const wchar_t*(WINAPI* windowsGetStringRawBuffer)(void*, UINT32*);
  void*(WINAPI* coTaskMemAlloc)(SIZE_T);
  void(WINAPI* coTaskMemFree)(void*);
  DWORD(WINAPI* cmGetDeviceIDListSize)(ULONG*, const wchar_t*, ULONG);
  DWORD(WINAPI* cmGetDeviceIDList)(const wchar_t*, wchar_t*, ULONG, ULONG);
  DWORD(WINAPI* cmLocateDevNode)(DWORD*, const wchar_t*, ULONG);
  DWORD(WINAPI* cmGetDevNodeProperty)(DWORD, const void*, ULONG*, BYTE*, ULONG*, ULONG);
  UINT(WINAPI* timeBeginPeriod)(UINT);
  UINT(WINAPI* timeEndPeriod)(UINT);
  BOOL(WINAPI* setProcessInformation)(HANDLE, PROCESS_INFORMATION_CLASS, void*, DWORD);
  HRESULT(WINAPI* coIncrementMTAUsage)(void**);
  LONG(WINAPI* rtlGetVersion)(void*);
};

template <class F>
void resolve(F& f, HMODULE m, const char* name) {
  f = m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

const realFns& fns() {
  static const realFns f = [] {
    realFns r{};
    // From System32 only (cfgmgr32 and winmm are no KnownDLLs), and never freed: a worker that
    // hangs in one of these calls may still be inside it when the process ends, and a raised timer
    // resolution belongs to winmm until it is lowered again.
    HMODULE combase = loadSystemDll(L"combase.dll");
    HMODULE ole32 = loadSystemDll(L"ole32.dll");
    HMODULE cfgmgr = loadSystemDll(L"cfgmgr32.dll");
    HMODULE winmm = loadSystemDll(L"winmm.dll");
    resolve(r.roInitialize, combase, "RoInitialize");
    resolve(r.roUninitialize, combase, "RoUninitialize");
    resolve(r.roGetActivationFactory, combase, "RoGetActivationFactory");
    resolve(r.roActivateInstance, combase, "RoActivateInstance");
    resolve(r.windowsCreateString, combase, "WindowsCreateString");
    resolve(r.windowsDeleteString, combase, "WindowsDeleteString");
    resolve(r.windowsGetStringRawBuffer, combase, "WindowsGetStringRawBuffer");
    resolve(r.coTaskMemAlloc, ole32, "CoTaskMemAlloc");
    resolve(r.coTaskMemFree, ole32, "CoTaskMemFree");
    resolve(r.cmGetDeviceIDListSize, cfgmgr, "CM_Get_Device_ID_List_SizeW");
    resolve(r.cmGetDeviceIDList, cfgmgr, "CM_Get_Device_ID_ListW");
    resolve(r.cmLocateDevNode, cfgmgr, "CM_Locate_DevNodeW");
    resolve(r.cmGetDevNodeProperty, cfgmgr, "CM_Get_DevNode_PropertyW");
    resolve(r.timeBeginPeriod, winmm, "timeBeginPeriod");
    resolve(r.timeEndPeriod, winmm, "timeEndPeriod");
    resolve(r.setProcessInformation, GetModuleHandleW(L"kernel32.dll"), "SetProcessInformation");
    resolve(r.coIncrementMTAUsage, combase, "CoIncrementMTAUsage");
    // ntdll is in every process before the first instruction of ours.
    resolve(r.rtlGetVersion, GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion");
    return r;
  }();
  return f;
}

const wchar_t* wide(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }

HRESULT TAVO_STDCALL roInitialize(int32_t type) {
  return fns().roInitialize ? fns().roInitialize(type) : tavo::hresult::notImpl;
}
void TAVO_STDCALL roUninitialize() {
  if (fns().roUninitialize) fns().roUninitialize();
}
HRESULT TAVO_STDCALL roGetActivationFactory(HSTRING cls, const guid* iid, void** out) {
  if (out) *out = nullptr;
  if (!fns().roGetActivationFactory) return tavo::hresult::notImpl;
  static_assert(sizeof(GUID) == sizeof(guid));
  return fns().roGetActivationFactory(cls, reinterpret_cast<const GUID*>(iid), out);
}
HRESULT TAVO_STDCALL roActivateInstance(HSTRING cls, void** out) {
  if (out) *out = nullptr;
  return fns().roActivateInstance ? fns().roActivateInstance(cls, out) : tavo::hresult::notImpl;
}
HRESULT TAVO_STDCALL windowsCreateString(const char16_t* text, uint32_t length, HSTRING* out) {
  if (out) *out = nullptr;
  return fns().windowsCreateString ? fns().windowsCreateString(wide(text), length, out) : tavo::hresult::notImpl;
}
HRESULT TAVO_STDCALL windowsDeleteString(HSTRING s) {
  return fns().windowsDeleteString ? fns().windowsDeleteString(s) : tavo::hresult::notImpl;
}
const char16_t* TAVO_STDCALL windowsGetStringRawBuffer(HSTRING s, uint32_t* length) {
  UINT32 n = 0;
  const wchar_t* p = fns().windowsGetStringRawBuffer ? fns().windowsGetStringRawBuffer(s, &n) : nullptr;
  if (length) *length = n;
  return reinterpret_cast<const char16_t*>(p);
}
void* TAVO_STDCALL coTaskMemAlloc(size_t n) { return fns().coTaskMemAlloc ? fns().coTaskMemAlloc(n) : nullptr; }
void TAVO_STDCALL coTaskMemFree(void* p) {
  if (fns().coTaskMemFree) fns().coTaskMemFree(p);
}

// Out-parameters are initialised first: Wine's CM_Get_Device_ID_List_SizeW returns success
// without writing the length.
CONFIGRET TAVO_STDCALL cmListSize(uint32_t* length, const char16_t* filter, uint32_t flags) {
  ULONG n = 0;
  CONFIGRET r = fns().cmGetDeviceIDListSize ? fns().cmGetDeviceIDListSize(&n, wide(filter), flags) : crFailure;
  if (length) *length = n;
  return r;
}
CONFIGRET TAVO_STDCALL cmList(const char16_t* filter, char16_t* buffer, uint32_t length, uint32_t flags) {
  if (!fns().cmGetDeviceIDList) return crFailure;
  return fns().cmGetDeviceIDList(wide(filter), reinterpret_cast<wchar_t*>(buffer), length, flags);
}
CONFIGRET TAVO_STDCALL cmLocate(DEVINST* node, const char16_t* id, uint32_t flags) {
  DWORD n = 0;
  CONFIGRET r = fns().cmLocateDevNode ? fns().cmLocateDevNode(&n, wide(id), flags) : crFailure;
  if (node) *node = n;
  return r;
}
CONFIGRET TAVO_STDCALL cmProperty(DEVINST node, const devPropKey* key, uint32_t* type, uint8_t* buffer, uint32_t* size,
                                  uint32_t flags) {
  if (!fns().cmGetDevNodeProperty) return crFailure;
  ULONG t = 0;
  ULONG n = size ? *size : 0;
  CONFIGRET r = fns().cmGetDevNodeProperty(node, key, &t, buffer, &n, flags);
  if (type) *type = t;
  if (size) *size = n;
  return r;
}
uint32_t TAVO_STDCALL setExecutionState(uint32_t flags) { return SetThreadExecutionState(flags); }
// Since Windows 11 a process whose window is minimised or hidden gets the default 15.6 ms tick
// whatever period it asked for, unless it opts out; an operator who minimises the window during an
// update would otherwise make every 5 ms wait a tick. The opt-out changes nothing while no period
// is raised, so it is made once, before the first one. Older Windows refuse the flag: no harm.
void honourTimerPeriodWhenHidden() {
  static const bool once = [] {
    PROCESS_POWER_THROTTLING_STATE state{};
    state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    state.ControlMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
    state.StateMask = 0;  // controlled and off: the period is always honoured
    return fns().setProcessInformation &&
           fns().setProcessInformation(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state);
  }();
  (void)once;
}

uint32_t TAVO_STDCALL beginTimerPeriod(uint32_t period) {
  honourTimerPeriodWhenHidden();
  return fns().timeBeginPeriod ? fns().timeBeginPeriod(period) : tavo::timerrNoCanDo;
}
uint32_t TAVO_STDCALL endTimerPeriod(uint32_t period) {
  return fns().timeEndPeriod ? fns().timeEndPeriod(period) : tavo::timerrNoCanDo;
}

HRESULT TAVO_STDCALL coIncrementMTAUsage(mtaCookie* cookie) {
  if (cookie) *cookie = nullptr;
  return fns().coIncrementMTAUsage ? fns().coIncrementMTAUsage(cookie) : tavo::hresult::notImpl;
}

static_assert(sizeof(osVersionInfo) == sizeof(RTL_OSVERSIONINFOW));
static_assert(offsetof(osVersionInfo, build) == offsetof(RTL_OSVERSIONINFOW, dwBuildNumber));
static_assert(offsetof(osVersionInfo, servicePack) == offsetof(RTL_OSVERSIONINFOW, szCSDVersion));

int32_t TAVO_STDCALL rtlGetVersion(osVersionInfo* info) {
  constexpr LONG notImplemented = LONG(0xC0000002);  // STATUS_NOT_IMPLEMENTED
  return fns().rtlGetVersion ? fns().rtlGetVersion(info) : notImplemented;
}

const platformTable table = {roInitialize,
                             roUninitialize,
                             roGetActivationFactory,
                             roActivateInstance,
                             windowsCreateString,
                             windowsDeleteString,
                             windowsGetStringRawBuffer,
                             coTaskMemAlloc,
                             coTaskMemFree,
                             cmListSize,
                             cmList,
                             cmLocate,
                             cmProperty,
                             setExecutionState,
                             beginTimerPeriod,
                             endTimerPeriod,
                             coIncrementMTAUsage,
                             rtlGetVersion};

}  // namespace

const platformTable& windowsPlatform() { return table; }

void installWindowsPlatform() { setPlatform(&table); }

}  // namespace tavo
