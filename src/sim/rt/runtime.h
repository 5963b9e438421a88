#pragma once
// The simulated Windows Runtime core: combase and ole32 entry points of our own, a class
// registry by runtime class name, per-thread apartment state, Configuration Manager and power
// hooks that the simulated world fills in, and a record of the timer resolution requests.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "winrt/com.h"
#include "winrt/guid.h"
#include "winrt/platform.h"

namespace tavo::sim {

// The simulated platform table (HSTRINGs with a real buffer, CoTaskMem blocks and fake objects
// all in the ledger).
const platformTable& simPlatform();

// A runtime class: its activation factory (queried for the IID) and, optionally, its
// default constructor for RoActivateInstance (returning a new IInspectable reference).
struct simClass {
  std::function<HRESULT(const guid& iid, void** out)> factory;
  std::function<HRESULT(void** out)> activate;
};
// Unknown classes give REGDB_E_CLASSNOTREG (0x80040154) from both entry points.
void registerClass(std::string name, simClass c);
void unregisterClass(std::string_view name);
// The registered class names, in order.
std::vector<std::string> registeredClasses();
// A registered class's factory (queried for iid) and a new instance, as RoGetActivationFactory
// and RoActivateInstance give them, without their apartment check.
HRESULT classFactory(std::string_view name, const guid& iid, void** out);
HRESULT activateClass(std::string_view name, void** out);

// The simulated runtime hosted inside a real Windows process (the test components that the
// program activates through combase). HSTRINGs, CoTaskMem blocks and apartments are the
// system's, taken from `system`, so that the program frees what the fakes hand out with the
// functions it got from combase and ole32; the classes are still this registry's, reached
// without an apartment check (the system checked the caller's apartment before it came here).
// A string the fakes hand out enters the ledger as it always does, but the program deletes it
// inside the system, where the ledger cannot see it: the host takes it out when it finds it
// deleted. Blocks enter the ledger only through the host, which sees them allocated and freed.
// Returns the table to install; `system` must outlive it.
const platformTable& hostedPlatform(const platformTable& system);

// HSTRINGs the fakes hand out as out-parameters (the receiver deletes them).
HSTRING makeHString(std::u16string_view text);
HSTRING makeHString(std::string_view utf8);
std::u16string hstringText(HSTRING h);  // "" for 0

// While set, CoTaskMemAlloc returns null (allocation failure).
void failTaskMemAlloc(bool on);

// Apartments: RoInitialize(MTA) on a thread that a test put in a single-threaded apartment
// gives RPC_E_CHANGED_MODE (0x80010106). RoGetActivationFactory and RoActivateInstance on a
// thread without RoInitialize give CO_E_NOTINITIALIZED (0x800401F0), as on Windows.
void enterSTA();  // the calling thread
void leaveSTA();
int apartmentDepth();  // RoInitialize calls not yet undone on this thread

// The multithreaded apartment lives while it has users: threads initialised in it
// (RoInitialize) and pins (CoIncrementMTAUsage, never taken back here, as the program never does).
// When the last user goes while a fake object or one of the program's delegates is still alive,
// the ledger notes a misuse: on Windows the apartment's DLLs may then be unloaded under the code
// that object or delegate returns into. Threads of the simulated platform are Windows' own and
// count as no users.
int mtaUserCount();
int mtaPinCount();

// RtlGetVersion's answer: major.minor.build of the simulated Windows (default 10.0.19045).
void setWindowsVersion(uint32_t major, uint32_t minor, uint32_t build);

// Configuration Manager and SetThreadExecutionState as the simulated world answers them.
// Defaults: an empty device list, no device nodes, execution state recorded.
struct cmHooks {
  std::function<CONFIGRET(uint32_t* length, const char16_t* filter, uint32_t flags)> listSize;
  std::function<CONFIGRET(const char16_t* filter, char16_t* buffer, uint32_t length, uint32_t flags)> list;
  std::function<CONFIGRET(DEVINST* node, const char16_t* id, uint32_t flags)> locate;
  std::function<CONFIGRET(DEVINST node, const devPropKey* key, uint32_t* type, uint8_t* buffer, uint32_t* size,
                          uint32_t flags)>
      property;
};
void setCMHooks(cmHooks h);  // empty members keep the defaults
uint32_t executionState();   // the last flags given to SetThreadExecutionState

// timeBeginPeriod and timeEndPeriod as the program called them, in order. A period raised and not
// yet lowered is live in the ledger and lowering one that is not raised is a misuse, so a test that
// finds the ledger empty has also found every raised resolution restored.
struct timerPeriodCall {
  bool begin = true;
  uint32_t period = 0;
  bool operator==(const timerPeriodCall&) const = default;
};
std::vector<timerPeriodCall> timerPeriodCalls();
// While set, timeBeginPeriod refuses every period with TIMERR_NOCANDO.
void refuseTimerPeriods(bool on);

// Restores every default of this header (classes, hooks, execution state, timer periods, the
// runtime's own strings and blocks, the calling thread's apartment, the MTA's users and the
// Windows version).
void resetRuntime();

}  // namespace tavo::sim
