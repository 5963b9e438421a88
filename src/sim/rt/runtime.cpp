#include "sim/rt/runtime.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

#include "base/text.h"
#include "sim/rt/ledger.h"
#include "winrt/delegate.h"

namespace tavo::sim {
namespace {

constexpr HRESULT notInitialized = HRESULT(0x800401F0);  // CO_E_NOTINITIALIZED

// An HSTRING: the text with its terminating zero.
struct simString {
  std::u16string text;
};

struct apartment {
  bool sta = false;
  int depth = 0;
  uint64_t era = 0;  // the runtime's era it joined the MTA in (resetRuntime starts a new one)
};
thread_local apartment thisThread;

// The users of the multithreaded apartment: the threads initialised in it and the pins
// (CoIncrementMTAUsage). When the last one goes, Windows may free the apartment and unload the
// DLLs loaded into it, so no object of theirs and no delegate of ours may be alive then.
std::atomic<int> mtaUsers{0};
std::atomic<int> mtaPins{0};
std::atomic<uint64_t> era{1};

struct registry {
  std::mutex mu;
  std::map<std::string, simClass, std::less<>> classes;
  cmHooks cm;
  std::vector<timerPeriodCall> periodCalls;
  std::vector<std::pair<uint32_t, uintptr_t>> raised;  // period, ledger key
  uintptr_t nextPeriodKey = 1;
  bool refusePeriods = false;
};
registry& reg() {
  static auto* r = new registry();
  return *r;
}

std::atomic<uint32_t> execState{0};
constexpr osVersionInfo defaultVersion{.major = 10, .minor = 0, .build = 19045, .platformId = 2};
std::atomic<uint32_t> versionMajor{defaultVersion.major}, versionMinor{defaultVersion.minor},
    versionBuild{defaultVersion.build};
std::atomic<bool> allocFails{false};
// The system's table while the runtime is hosted in a real process (hostedPlatform).
std::atomic<const platformTable*> host{nullptr};

int liveDelegates() {
  std::lock_guard lk(delegateLock());
  return int(delegateRegistry().size());
}

// The last user of the MTA has gone: a misuse when anything that lives in it is still alive.
void mtaEnded() {
  const int objects = ledgerCount(kind::object), delegates = liveDelegates();
  if (objects == 0 && delegates == 0) return;
  auto count = [](int n, const char* one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); };
  std::string what = objects ? count(objects, "object") : "";
  if (delegates) what += (what.empty() ? "" : " and ") + count(delegates, "delegate");
  std::string names = ledgerNames(kind::object);
  ledgerNote("the multithreaded apartment ended with " + what + " alive" + (names.empty() ? "" : ": " + names));
}

HRESULT TAVO_STDCALL roInitialize(int32_t type) {
  if (type != roInitMultithreaded) return hresult::invalidArg;
  if (thisThread.sta) return hresult::changedMode;
  if (thisThread.depth++ > 0) return hresult::falseOk;
  thisThread.era = era.load();
  ++mtaUsers;
  ledgerAdd(kind::apartment, &thisThread, "MTA");
  return hresult::ok;
}

void TAVO_STDCALL roUninitialize() {
  if (thisThread.depth == 0) {
    ledgerNote("RoUninitialize without RoInitialize");
    return;
  }
  if (--thisThread.depth > 0) return;
  ledgerRemove(kind::apartment, &thisThread);
  // A thread that joined before the last reset left a count that the reset has dropped already.
  if (thisThread.era == era.load() && --mtaUsers == 0) mtaEnded();
}

HRESULT TAVO_STDCALL incrementMTAUsage(mtaCookie* cookie) {
  if (!cookie) return hresult::pointer;
  ++mtaUsers;
  *cookie = reinterpret_cast<mtaCookie>(uintptr_t(++mtaPins));
  return hresult::ok;
}

int32_t TAVO_STDCALL getVersion(osVersionInfo* info) {
  constexpr int32_t invalidParameter = int32_t(0xC000000D);  // STATUS_INVALID_PARAMETER
  constexpr uint32_t extendedSize = 284;                     // RTL_OSVERSIONINFOEXW
  if (!info || (info->size != sizeof(osVersionInfo) && info->size != extendedSize)) return invalidParameter;
  const uint32_t size = info->size;
  *info = osVersionInfo{.size = size,
                        .major = versionMajor,
                        .minor = versionMinor,
                        .build = versionBuild,
                        .platformId = defaultVersion.platformId};
  return statusSuccess;
}

HRESULT TAVO_STDCALL createString(const char16_t* text, uint32_t length, HSTRING* out) {
  if (!out) return hresult::pointer;
  *out = nullptr;
  if (length == 0) return hresult::ok;
  if (!text) return hresult::pointer;
  *out = makeHString(std::u16string_view(text, length));
  return hresult::ok;
}

HRESULT TAVO_STDCALL deleteString(HSTRING h) {
  if (!h) return hresult::ok;
  if (!ledgerRemove(kind::hstring, h)) return hresult::ok;  // noted as misuse
  delete static_cast<simString*>(h);
  return hresult::ok;
}

const char16_t* TAVO_STDCALL rawBuffer(HSTRING h, uint32_t* length) {
  if (!h) {
    if (length) *length = 0;
    return u"";
  }
  if (!ledgerHas(kind::hstring, h)) {
    ledgerNote("HSTRING read after delete");
    if (length) *length = 0;
    return nullptr;
  }
  auto* s = static_cast<simString*>(h);
  if (length) *length = uint32_t(s->text.size());
  return s->text.c_str();
}

std::string textOf(HSTRING h) { return toUtf8(hstringText(h)); }

const simClass* findClass(std::string_view name, simClass& copy) {
  registry& r = reg();
  std::lock_guard lk(r.mu);
  auto it = r.classes.find(name);
  if (it == r.classes.end()) return nullptr;
  copy = it->second;
  return &copy;
}

HRESULT TAVO_STDCALL getFactory(HSTRING name, const guid* iid, void** out) {
  if (!out || !iid) return hresult::pointer;
  *out = nullptr;
  if (thisThread.depth == 0) return notInitialized;
  return classFactory(textOf(name), *iid, out);
}

HRESULT TAVO_STDCALL activateInstance(HSTRING name, void** out) {
  if (!out) return hresult::pointer;
  *out = nullptr;
  if (thisThread.depth == 0) return notInitialized;
  return activateClass(textOf(name), out);
}

void* TAVO_STDCALL taskMemAlloc(size_t n) {
  if (allocFails) return nullptr;
  void* p = std::malloc(n ? n : 1);
  if (p) ledgerAdd(kind::taskMem, p, std::to_string(n) + " bytes");
  return p;
}

void TAVO_STDCALL taskMemFree(void* p) {
  if (!p) return;
  if (ledgerRemove(kind::taskMem, p)) std::free(p);
}

cmHooks hooks() {
  registry& r = reg();
  std::lock_guard lk(r.mu);
  return r.cm;
}

CONFIGRET TAVO_STDCALL cmListSize(uint32_t* length, const char16_t* filter, uint32_t flags) {
  if (auto h = hooks(); h.listSize) return h.listSize(length, filter, flags);
  if (length) *length = 1;  // the empty multi-string
  return crSuccess;
}

CONFIGRET TAVO_STDCALL cmList(const char16_t* filter, char16_t* buffer, uint32_t length, uint32_t flags) {
  if (auto h = hooks(); h.list) return h.list(filter, buffer, length, flags);
  if (!buffer || length < 1) return crBufferSmall;
  buffer[0] = 0;
  return crSuccess;
}

CONFIGRET TAVO_STDCALL cmLocate(DEVINST* node, const char16_t* id, uint32_t flags) {
  if (auto h = hooks(); h.locate) return h.locate(node, id, flags);
  if (node) *node = 0;
  return crNoSuchDevnode;
}

CONFIGRET TAVO_STDCALL cmProperty(DEVINST node, const devPropKey* key, uint32_t* type, uint8_t* buffer, uint32_t* size,
                                  uint32_t flags) {
  if (auto h = hooks(); h.property) return h.property(node, key, type, buffer, size, flags);
  return crNoSuchValue;
}

uint32_t TAVO_STDCALL setExecutionState(uint32_t flags) {
  uint32_t prev = execState.exchange(flags);
  return prev ? prev : esContinuous;
}

// As on Windows: any period of 1 ms or more, each raise lowered by an end with the same period.
uint32_t TAVO_STDCALL timeBeginPeriod(uint32_t period) {
  registry& r = reg();
  std::lock_guard lk(r.mu);
  r.periodCalls.push_back({true, period});
  if (period == 0 || r.refusePeriods) return timerrNoCanDo;
  const uintptr_t key = r.nextPeriodKey++;
  r.raised.emplace_back(period, key);
  ledgerAdd(kind::timerPeriod, reinterpret_cast<const void*>(key), "timeBeginPeriod(" + std::to_string(period) + ")");
  return timerrNoError;
}

uint32_t TAVO_STDCALL timeEndPeriod(uint32_t period) {
  registry& r = reg();
  std::lock_guard lk(r.mu);
  r.periodCalls.push_back({false, period});
  auto it = std::find_if(r.raised.rbegin(), r.raised.rend(), [&](const auto& p) { return p.first == period; });
  if (it == r.raised.rend()) {
    ledgerNote("timeEndPeriod(" + std::to_string(period) + ") without timeBeginPeriod");
    return timerrNoCanDo;
  }
  ledgerRemove(kind::timerPeriod, reinterpret_cast<const void*>(it->second));
  r.raised.erase(std::next(it).base());
  return timerrNoError;
}

const platformTable table = {roInitialize,  roUninitialize,    getFactory,   activateInstance,  createString,
                             deleteString,  rawBuffer,         taskMemAlloc, taskMemFree,       cmListSize,
                             cmList,        cmLocate,          cmProperty,   setExecutionState, timeBeginPeriod,
                             timeEndPeriod, incrementMTAUsage, getVersion};

// Hosted: the system's strings, blocks and apartments around the registry's classes.
HRESULT TAVO_STDCALL hostedRoInitialize(int32_t type) { return host.load()->RoInitialize(type); }
void TAVO_STDCALL hostedRoUninitialize() { host.load()->RoUninitialize(); }
HRESULT TAVO_STDCALL hostedFactory(HSTRING name, const guid* iid, void** out) {
  if (!out || !iid) return hresult::pointer;
  *out = nullptr;
  return classFactory(textOf(name), *iid, out);
}
HRESULT TAVO_STDCALL hostedActivate(HSTRING name, void** out) {
  if (!out) return hresult::pointer;
  *out = nullptr;
  return activateClass(textOf(name), out);
}
HRESULT TAVO_STDCALL hostedCreateString(const char16_t* text, uint32_t length, HSTRING* out) {
  return host.load()->WindowsCreateString(text, length, out);
}
HRESULT TAVO_STDCALL hostedDeleteString(HSTRING h) {
  if (h && ledgerHas(kind::hstring, h)) ledgerRemove(kind::hstring, h);
  return host.load()->WindowsDeleteString(h);
}
const char16_t* TAVO_STDCALL hostedRawBuffer(HSTRING h, uint32_t* length) {
  return host.load()->WindowsGetStringRawBuffer(h, length);
}
void* TAVO_STDCALL hostedAlloc(size_t n) { return allocFails ? nullptr : host.load()->CoTaskMemAlloc(n); }
void TAVO_STDCALL hostedFree(void* p) { host.load()->CoTaskMemFree(p); }
HRESULT TAVO_STDCALL hostedMTAUsage(mtaCookie* cookie) {
  auto f = host.load()->CoIncrementMTAUsage;
  return f ? f(cookie) : incrementMTAUsage(cookie);
}
int32_t TAVO_STDCALL hostedVersion(osVersionInfo* info) {
  auto f = host.load()->RtlGetVersion;
  return f ? f(info) : getVersion(info);
}

const platformTable hosted = {hostedRoInitialize, hostedRoUninitialize, hostedFactory,   hostedActivate,
                              hostedCreateString, hostedDeleteString,   hostedRawBuffer, hostedAlloc,
                              hostedFree,         cmListSize,           cmList,          cmLocate,
                              cmProperty,         setExecutionState,    timeBeginPeriod, timeEndPeriod,
                              hostedMTAUsage,     hostedVersion};

}  // namespace

const platformTable& simPlatform() { return table; }

void registerClass(std::string name, simClass c) {
  registry& r = reg();
  std::lock_guard lk(r.mu);
  r.classes[std::move(name)] = std::move(c);
}

void unregisterClass(std::string_view name) {
  registry& r = reg();
  std::lock_guard lk(r.mu);
  if (auto it = r.classes.find(name); it != r.classes.end()) r.classes.erase(it);
}

std::vector<std::string> registeredClasses() {
  registry& r = reg();
  std::lock_guard lk(r.mu);
  std::vector<std::string> names;
  for (const auto& [name, c] : r.classes) names.push_back(name);
  return names;
}

HRESULT classFactory(std::string_view name, const guid& iid, void** out) {
  if (!out) return hresult::pointer;
  *out = nullptr;
  simClass c;
  if (!findClass(name, c) || !c.factory) return hresult::classNotReg;
  return c.factory(iid, out);
}

HRESULT activateClass(std::string_view name, void** out) {
  if (!out) return hresult::pointer;
  *out = nullptr;
  simClass c;
  if (!findClass(name, c) || !c.activate) return hresult::classNotReg;
  return c.activate(out);
}

const platformTable& hostedPlatform(const platformTable& system) {
  host = &system;
  return hosted;
}

HSTRING makeHString(std::u16string_view text) {
  if (text.empty()) return nullptr;
  std::string what = "\"";
  what.append(toUtf8(text.substr(0, 40)));
  what.push_back('"');
  HSTRING h = nullptr;
  if (const platformTable* system = host.load()) {
    if (system->WindowsCreateString(text.data(), uint32_t(text.size()), &h) < 0 || !h) return nullptr;
  } else {
    h = new simString{std::u16string(text)};
  }
  ledgerAdd(kind::hstring, h, std::move(what));
  return h;
}

HSTRING makeHString(std::string_view utf8) { return makeHString(toUtf16(utf8)); }

std::u16string hstringText(HSTRING h) {
  if (!h) return u"";
  if (const platformTable* system = host.load()) {
    // The program's strings are not in the ledger: the system knows them.
    uint32_t n = 0;
    const char16_t* p = system->WindowsGetStringRawBuffer(h, &n);
    return p ? std::u16string(p, n) : std::u16string();
  }
  if (!ledgerHas(kind::hstring, h)) return u"";
  return static_cast<simString*>(h)->text;
}

void failTaskMemAlloc(bool on) { allocFails = on; }

void enterSTA() { thisThread.sta = true; }
void leaveSTA() { thisThread.sta = false; }
int apartmentDepth() { return thisThread.depth; }
int mtaUserCount() { return mtaUsers.load(); }
int mtaPinCount() { return mtaPins.load(); }

void setWindowsVersion(uint32_t major, uint32_t minor, uint32_t build) {
  versionMajor = major;
  versionMinor = minor;
  versionBuild = build;
}

void setCMHooks(cmHooks h) {
  registry& r = reg();
  std::lock_guard lk(r.mu);
  r.cm = std::move(h);
}

uint32_t executionState() { return execState.load(); }

std::vector<timerPeriodCall> timerPeriodCalls() {
  registry& r = reg();
  std::lock_guard lk(r.mu);
  return r.periodCalls;
}

void refuseTimerPeriods(bool on) {
  registry& r = reg();
  std::lock_guard lk(r.mu);
  r.refusePeriods = on;
}

void resetRuntime() {
  {
    registry& r = reg();
    std::lock_guard lk(r.mu);
    r.classes.clear();
    r.cm = cmHooks{};
    r.periodCalls.clear();
    r.raised.clear();
    r.refusePeriods = false;
  }
  execState = 0;
  allocFails = false;
  host = nullptr;
  thisThread = apartment{};
  ++era;
  mtaUsers = 0;
  mtaPins = 0;
  setWindowsVersion(defaultVersion.major, defaultVersion.minor, defaultVersion.build);
}

}  // namespace tavo::sim
