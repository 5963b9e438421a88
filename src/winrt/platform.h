#pragma once
// The platform seam: the few entry points of combase, ole32, cfgmgr32, kernel32, winmm and ntdll that
// the program calls, in portable types. The Windows program installs the real functions
// (src/win/platform), the simulated platform its own (src/sim/rt); code above the seam calls
// platform() and does not know which one runs.

#include <cstddef>
#include <cstdint>

#include "winrt/guid.h"

// The calling convention of platform functions and of COM methods (only 32-bit Windows differs).
#if defined(_WIN32) && !defined(_WIN64)
#define TAVO_STDCALL __stdcall
#else
#define TAVO_STDCALL
#endif

namespace tavo {

using HRESULT = int32_t;
using HSTRING = void*;  // 0 is the empty string
using CONFIGRET = uint32_t;
using DEVINST = uint32_t;

namespace hresult {
inline constexpr HRESULT ok = 0;                                   // S_OK
inline constexpr HRESULT falseOk = 1;                              // S_FALSE
inline constexpr HRESULT notImpl = HRESULT(0x80004001);            // E_NOTIMPL
inline constexpr HRESULT noInterface = HRESULT(0x80004002);        // E_NOINTERFACE
inline constexpr HRESULT pointer = HRESULT(0x80004003);            // E_POINTER
inline constexpr HRESULT fail = HRESULT(0x80004005);               // E_FAIL
inline constexpr HRESULT outOfMemory = HRESULT(0x8007000E);        // E_OUTOFMEMORY
inline constexpr HRESULT invalidArg = HRESULT(0x80070057);         // E_INVALIDARG
inline constexpr HRESULT classNotReg = HRESULT(0x80040154);        // REGDB_E_CLASSNOTREG
inline constexpr HRESULT changedMode = HRESULT(0x80010106);        // RPC_E_CHANGED_MODE
inline constexpr HRESULT illegalMethodCall = HRESULT(0x8000000E);  // E_ILLEGAL_METHOD_CALL
}  // namespace hresult

inline constexpr int32_t roInitMultithreaded = 1;  // RO_INIT_MULTITHREADED

// Configuration Manager
inline constexpr CONFIGRET crSuccess = 0;
inline constexpr CONFIGRET crBufferSmall = 0x1A;              // CR_BUFFER_SMALL (26)
inline constexpr CONFIGRET crNoSuchDevnode = 0x0D;            // CR_NO_SUCH_DEVNODE
inline constexpr CONFIGRET crNoSuchValue = 0x25;              // CR_NO_SUCH_VALUE
inline constexpr uint32_t cmGetIDListFilterEnumerator = 0x1;  // CM_GETIDLIST_FILTER_ENUMERATOR
inline constexpr uint32_t cmLocateDevnodePhantom = 0x1;       // CM_LOCATE_DEVNODE_PHANTOM

// A device property key (DEVPROPKEY): format identifier and property number.
struct devPropKey {
  guid fmtid;
  uint32_t pid = 0;
};
static_assert(sizeof(devPropKey) == 20);

// SetThreadExecutionState flags
inline constexpr uint32_t esSystemRequired = 0x00000001;
inline constexpr uint32_t esDisplayRequired = 0x00000002;
inline constexpr uint32_t esContinuous = 0x80000000;

// CoIncrementMTAUsage's cookie (CO_MTA_USAGE_COOKIE): what CoDecrementMTAUsage would take back.
using mtaCookie = void*;

// RtlGetVersion's record (RTL_OSVERSIONINFOW): the caller sets `size` before the call.
struct osVersionInfo {
  uint32_t size = 0;  // dwOSVersionInfoSize
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  uint32_t platformId = 0;
  char16_t servicePack[128] = {};
};
static_assert(sizeof(osVersionInfo) == 276);
inline constexpr int32_t statusSuccess = 0;  // STATUS_SUCCESS (NTSTATUS)

// timeBeginPeriod / timeEndPeriod results
inline constexpr uint32_t timerrNoError = 0;   // TIMERR_NOERROR
inline constexpr uint32_t timerrNoCanDo = 97;  // TIMERR_NOCANDO: the period is out of range

struct platformTable {
  // combase
  HRESULT(TAVO_STDCALL* RoInitialize)(int32_t initType);
  void(TAVO_STDCALL* RoUninitialize)();
  HRESULT(TAVO_STDCALL* RoGetActivationFactory)(HSTRING classId, const guid* iid, void** factory);
  HRESULT(TAVO_STDCALL* RoActivateInstance)(HSTRING classId, void** instance);  // out: IInspectable
  HRESULT(TAVO_STDCALL* WindowsCreateString)(const char16_t* text, uint32_t length, HSTRING* out);
  HRESULT(TAVO_STDCALL* WindowsDeleteString)(HSTRING s);
  const char16_t*(TAVO_STDCALL* WindowsGetStringRawBuffer)(HSTRING s, uint32_t* length);
  // ole32
  void*(TAVO_STDCALL* CoTaskMemAlloc)(size_t size);
  void(TAVO_STDCALL* CoTaskMemFree)(void* p);
  // cfgmgr32
  CONFIGRET(TAVO_STDCALL* CM_Get_Device_ID_List_SizeW)(uint32_t* length, const char16_t* filter, uint32_t flags);
  CONFIGRET(TAVO_STDCALL* CM_Get_Device_ID_ListW)
  (const char16_t* filter, char16_t* buffer, uint32_t length, uint32_t flags);
  CONFIGRET(TAVO_STDCALL* CM_Locate_DevNodeW)(DEVINST* node, const char16_t* deviceID, uint32_t flags);
  CONFIGRET(TAVO_STDCALL* CM_Get_DevNode_PropertyW)
  (DEVINST node, const devPropKey* key, uint32_t* propertyType, uint8_t* buffer, uint32_t* size, uint32_t flags);
  // kernel32: returns the previous state, 0 on failure
  uint32_t(TAVO_STDCALL* SetThreadExecutionState)(uint32_t flags);
  // winmm: the resolution of the process's waits, in milliseconds. Each successful begin is
  // matched by an end with the same period.
  uint32_t(TAVO_STDCALL* timeBeginPeriod)(uint32_t period);
  uint32_t(TAVO_STDCALL* timeEndPeriod)(uint32_t period);
  // combase: keeps the multithreaded apartment, and the DLLs loaded into it, alive while no thread
  // is initialised in it (Windows 8 and later).
  HRESULT(TAVO_STDCALL* CoIncrementMTAUsage)(mtaCookie* cookie);
  // ntdll: the version of Windows as it is, whatever the manifest declares (an NTSTATUS).
  int32_t(TAVO_STDCALL* RtlGetVersion)(osVersionInfo* info);
};

// The installed table. Before any install every entry fails (E_NOTIMPL, null, CR_FAILURE,
// TIMERR_NOCANDO, STATUS_NOT_IMPLEMENTED), so a forgotten install shows as an error rather than a
// crash.
const platformTable& platform();
// Installs a table (it must outlive its use); returns the previous one. Not while workers run.
const platformTable* setPlatform(const platformTable* t);

// Makes `t` the platform for the lifetime of the scope.
class scopedPlatform {
 public:
  explicit scopedPlatform(const platformTable& t) : prev_(setPlatform(&t)) {}
  ~scopedPlatform() { setPlatform(prev_); }
  scopedPlatform(const scopedPlatform&) = delete;
  scopedPlatform& operator=(const scopedPlatform&) = delete;

 private:
  const platformTable* prev_;
};

}  // namespace tavo
