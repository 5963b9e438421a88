// The simulated Bluetooth world as Windows components, for the end-to-end roads of the program
// that ships. combase activates the world's classes from here, found through
// HKLM\Software\Microsoft\WindowsRuntime\ActivatableClassId\<class> (DllPath), as Windows finds
// its own; the stand-in cfgmgr32.dll forwards the program's Configuration Manager calls here.
// Strings, task memory and apartments are the system's; the classes, the world on its paced
// clock and the ledger are the simulation's. The world is the one tavo_world.ini beside this DLL
// names (sim/world/choice.h); when the process ends the components write what they saw and what
// the program left behind (report.h) where that file says.

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "base/text.h"
#include "report.h"
#include "sim/rt/fake.h"
#include "sim/rt/fakes.h"
#include "sim/rt/ledger.h"
#include "sim/rt/runtime.h"
#include "sim/world/choice.h"
#include "sim/world/training_clock.h"
#include "system.h"
#include "winrt/iid.h"

namespace tavo::world {
namespace {

constexpr guid iidActivationFactory = G("00000035-0000-0000-c000-000000000046");
constexpr DWORD crFailure = 0x13;                      // CR_FAILURE
constexpr HRESULT selfRegClass = HRESULT(0x80040201);  // SELFREG_E_CLASS

struct components {
  std::string choiceError;  // tavo_world.ini unreadable or wrong
  sim::worldChoice choice;
  std::u16string report;  // where the report goes
  std::once_flag once;
  bool up = false;    // the world runs
  bool used = false;  // the program came here at least once
  platformTable system{};
};
components& the() {
  static auto* c = new components();  // in use until the process ends
  return *c;
}

std::u16string ownPath() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(thisModule(), path, MAX_PATH);
  return std::u16string(reinterpret_cast<const char16_t*>(path), n);
}

std::u16string ownFolder() {
  const std::u16string p = ownPath();
  return p.substr(0, p.find_last_of(u'\\') + 1);
}

// tavo_world.ini, read when the DLL is loaded.
void readChoice() {
  components& c = the();
  c.report = ownFolder() + u"tavo_world_report.txt";
  const std::u16string path = ownFolder() + u"tavo_world.ini";
  HANDLE f = CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    c.choiceError = "no tavo_world.ini beside the components";
    return;
  }
  std::string text;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(f, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
  CloseHandle(f);
  Result<sim::worldChoice> choice = sim::readWorldChoice(text);
  if (!choice) {
    c.choiceError = "tavo_world.ini: " + choice.error().text;
    return;
  }
  c.choice = std::move(*choice);
  if (!c.choice.report.empty()) c.report = toUtf16(c.choice.report);
}

// The world starts at the first call of the program, not while the loader holds its lock.
void start() {
  components& c = the();
  std::call_once(c.once, [&c] {
    c.used = true;
    // The program holds the world's objects until it ends, whatever combase does with the DLL.
    HMODULE pinned = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&start), &pinned);
    if (!c.choiceError.empty()) return noteError(c.choiceError);
    if (std::string e = loadSystem(c.system); !e.empty()) return noteError(e);
    sim::resetRuntime();
    sim::ledgerClear();
    setPlatform(&sim::hostedPlatform(c.system));
    sim::registerBufferClass();
    if (std::string e = watchTaskMemory(); !e.empty()) return noteError(e);
    auto* paced = new sim::pacedClock(c.choice.speed);
    setClock(paced->clock());
    new sim::simWorld(sim::chosenWorld(c.choice), paced->clock());
    // Windows raises events from threads of its own in the multithreaded apartment.
    paced->clock().schedule(paced->clock().now(), [&c] { c.system.RoInitialize(roInitMultithreaded); });
    c.up = true;
  });
}

bool known(const std::string& runtimeClass) {
  const std::vector<std::string> names = sim::registeredClasses();
  return std::find(names.begin(), names.end(), runtimeClass) != names.end();
}

// The activation factory of one class: ActivateInstance for the classes that have a default
// constructor, and every statics interface of the class through QueryInterface (each a new
// statics object, as the class itself answers).
struct activationFactory final : sim::fake {
  explicit activationFactory(std::string runtimeClass) : fake(runtimeClass + " factory"), cls(std::move(runtimeClass)) {
    implement(iidActivationFactory, table);
  }

  static HRESULT TAVO_STDCALL qi(void* itf, const guid* iid, void** out) {
    if (!out || !iid) return hresult::pointer;
    if (*iid == iidActivationFactory || *iid == iid::IUnknown || *iid == iid::IInspectable)
      return fake::qi(itf, iid, out);
    return sim::classFactory(self<activationFactory>(itf).cls, *iid, out);
  }
  static HRESULT TAVO_STDCALL activateInstance(void* itf, void** out) {
    if (!out) return hresult::pointer;
    return sim::activateClass(self<activationFactory>(itf).cls, out);
  }
  const std::string cls;
  static inline const void* const table[] = {
      reinterpret_cast<const void*>(&qi),
      reinterpret_cast<const void*>(&fake::addRefEntry),
      reinterpret_cast<const void*>(&fake::releaseEntry),
      reinterpret_cast<const void*>(&fake::getIids),
      reinterpret_cast<const void*>(&fake::getRuntimeClassName),
      reinterpret_cast<const void*>(&fake::getTrustLevel),
      reinterpret_cast<const void*>(&activateInstance),
  };
};

bool underWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

const std::wstring classesKey = L"Software\\Microsoft\\WindowsRuntime\\ActivatableClassId\\";

std::wstring wide(const std::string& s) {
  const std::u16string u = toUtf16(s);
  return std::wstring(u.begin(), u.end());
}

// The classes the world registers, from a world made for the purpose on the simulated platform.
std::vector<std::string> worldClasses() {
  setPlatform(&sim::simPlatform());
  sim::resetRuntime();
  sim::registerBufferClass();
  std::vector<std::string> names;
  {
    simClock clock;
    sim::simWorld w(sim::standardWorld(), clock);
    names = sim::registeredClasses();
  }
  sim::resetRuntime();
  sim::ledgerClear();
  return names;
}

}  // namespace

::HRESULT getFactory(void* runtimeClass, void** factory, const void* caller) {
  if (!factory) return E_INVALIDARG;
  *factory = nullptr;
  start();
  if (!the().up) return E_FAIL;  // the report says why
  const std::string name = toUtf8(sim::hstringText(runtimeClass));
  noteActivation(name, caller);
  if (!known(name)) return CLASS_E_CLASSNOTAVAILABLE;
  *factory = sim::makeFake<activationFactory>(iidActivationFactory, name).detach().p;
  return S_OK;
}

// Every class of the world, for activation from this DLL, in process, from any apartment. Only
// inside Wine: the components are for test prefixes, never for a real system. A tavo_world.ini
// the world would refuse is refused here already, on regsvr32's error output, so that the setup
// fails rather than the program's first activation.
::HRESULT registerClasses() {
  if (!underWine()) return E_ACCESSDENIED;
  if (!the().choiceError.empty()) {
    const std::string line = "tavo_world.dll: " + the().choiceError + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), DWORD(line.size()), &written, nullptr);
    return E_INVALIDARG;
  }
  const std::u16string self = ownPath();
  const auto* path = reinterpret_cast<const BYTE*>(self.c_str());
  const DWORD pathSize = DWORD((self.size() + 1) * sizeof(char16_t));
  const DWORD inProcess = 0, both = 0;
  for (const std::string& name : worldClasses()) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, (classesKey + wide(name)).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
      return selfRegClass;
    const bool done = RegSetValueExW(key, L"DllPath", 0, REG_SZ, path, pathSize) == ERROR_SUCCESS &&
                      RegSetValueExW(key, L"ActivationType", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&inProcess),
                                     sizeof inProcess) == ERROR_SUCCESS &&
                      RegSetValueExW(key, L"Threading", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&both),
                                     sizeof both) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (!done) return selfRegClass;
  }
  return S_OK;
}

// Removes the registrations that name this DLL.
::HRESULT unregisterClasses() {
  if (!underWine()) return E_ACCESSDENIED;
  const std::u16string self = ownPath();
  for (const std::string& name : worldClasses()) {
    const std::wstring key = classesKey + wide(name);
    wchar_t path[MAX_PATH] = {};
    DWORD size = sizeof path;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"DllPath", RRF_RT_REG_SZ, nullptr, path, &size) != ERROR_SUCCESS)
      continue;
    if (lstrcmpiW(path, reinterpret_cast<const wchar_t*>(self.c_str())) == 0)
      RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
  }
  return S_OK;
}

// The Configuration Manager as the world answers it, once the world runs.
const platformTable* configManager(const char* function, const void* caller) {
  start();
  noteCall(function, caller);
  return the().up ? &platform() : nullptr;
}

void loaded() { readChoice(); }

// The process ends: its other threads are gone, the program has released what it will.
void ending() {
  if (the().used) writeReport(the().report);
}

}  // namespace tavo::world

namespace w = tavo::world;

extern "C" {

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void* reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(module);
    w::loaded();
  } else if (reason == DLL_PROCESS_DETACH && reserved != nullptr) {
    w::ending();
  }
  return TRUE;
}

HRESULT WINAPI DllGetActivationFactory(void* runtimeClass, void** factory) {
  return w::getFactory(runtimeClass, factory, __builtin_return_address(0));
}

// The world lives as long as the process (the DLL is pinned once used).
HRESULT WINAPI DllCanUnloadNow() { return S_FALSE; }

HRESULT WINAPI DllRegisterServer() { return w::registerClasses(); }
HRESULT WINAPI DllUnregisterServer() { return w::unregisterClasses(); }

// The Configuration Manager as the world answers it; `caller` is where the program called the
// stand-in cfgmgr32.dll from.
DWORD WINAPI World_CM_Get_Device_ID_List_SizeW(const void* caller, ULONG* length, const wchar_t* filter, ULONG flags) {
  const tavo::platformTable* p = w::configManager("CM_Get_Device_ID_List_SizeW", caller);
  if (!p) return w::crFailure;
  return p->CM_Get_Device_ID_List_SizeW(reinterpret_cast<uint32_t*>(length), reinterpret_cast<const char16_t*>(filter),
                                        flags);
}

DWORD WINAPI World_CM_Get_Device_ID_ListW(const void* caller, const wchar_t* filter, wchar_t* buffer, ULONG length,
                                          ULONG flags) {
  const tavo::platformTable* p = w::configManager("CM_Get_Device_ID_ListW", caller);
  if (!p) return w::crFailure;
  return p->CM_Get_Device_ID_ListW(reinterpret_cast<const char16_t*>(filter), reinterpret_cast<char16_t*>(buffer),
                                   length, flags);
}

DWORD WINAPI World_CM_Locate_DevNodeW(const void* caller, DWORD* node, const wchar_t* id, ULONG flags) {
  const tavo::platformTable* p = w::configManager("CM_Locate_DevNodeW", caller);
  if (!p) return w::crFailure;
  return p->CM_Locate_DevNodeW(reinterpret_cast<tavo::DEVINST*>(node), reinterpret_cast<const char16_t*>(id), flags);
}

DWORD WINAPI World_CM_Get_DevNode_PropertyW(const void* caller, DWORD node, const void* key, ULONG* type, BYTE* buffer,
                                            ULONG* size, ULONG flags) {
  const tavo::platformTable* p = w::configManager("CM_Get_DevNode_PropertyW", caller);
  if (!p) return w::crFailure;
  return p->CM_Get_DevNode_PropertyW(node, static_cast<const tavo::devPropKey*>(key), reinterpret_cast<uint32_t*>(type),
                                     buffer, reinterpret_cast<uint32_t*>(size), flags);
}

}  // extern "C"
