#include "system.h"

#include <objidl.h>

#include <atomic>
#include <mutex>
#include <set>

#include "base/format.h"
#include "base/text.h"
#include "sim/rt/ledger.h"
#include "win/dlls.h"

namespace tavo::world {
namespace {

struct combaseFns {
  HRESULT(WINAPI* roInitialize)(int) = nullptr;
  void(WINAPI* roUninitialize)() = nullptr;
  HRESULT(WINAPI* createString)(const wchar_t*, UINT32, void**) = nullptr;
  HRESULT(WINAPI* duplicateString)(void*, void**) = nullptr;
  HRESULT(WINAPI* deleteString)(void*) = nullptr;
  const wchar_t*(WINAPI* rawBuffer)(void*, UINT32*) = nullptr;
  void*(WINAPI* alloc)(SIZE_T) = nullptr;
  void(WINAPI* free)(void*) = nullptr;
  HRESULT(WINAPI* registerSpy)(IMallocSpy*) = nullptr;
};
combaseFns sys;

// A string's reference count, where Windows keeps it (and Wine, whose own tests hold it to
// Windows' layout): after the 24-byte header that HSTRING points at, on x64.
constexpr size_t refCountAt = 24;
LONG references(void* h) { return *reinterpret_cast<volatile LONG*>(static_cast<char*>(h) + refCountAt); }

std::mutex heldMu;
std::set<void*> held;  // strings with a reference of ours

HRESULT WINAPI createString(const char16_t* text, uint32_t length, HSTRING* out) {
  HRESULT r = sys.createString(reinterpret_cast<const wchar_t*>(text), length, out);
  if (r < 0 || !*out) return r;
  void* ours = nullptr;
  if (sys.duplicateString(*out, &ours) >= 0 && ours == *out) {
    std::lock_guard lk(heldMu);
    held.insert(ours);
  }
  return r;
}
HRESULT WINAPI deleteString(HSTRING h) { return sys.deleteString(h); }
const char16_t* WINAPI rawBuffer(HSTRING h, uint32_t* length) {
  UINT32 n = 0;
  const wchar_t* p = sys.rawBuffer(h, &n);
  if (length) *length = n;
  return reinterpret_cast<const char16_t*>(p);
}
HRESULT WINAPI roInitialize(int32_t t) { return sys.roInitialize(t); }
void WINAPI roUninitialize() { sys.roUninitialize(); }
void* WINAPI alloc(size_t n) { return sys.alloc(n); }
void WINAPI release(void* p) { sys.free(p); }

// Whether the count sits where it is read: one reference after creation, two after a duplicate.
bool countsReadable() {
  void* h = nullptr;
  if (sys.createString(L"probe", 5, &h) < 0 || !h) return false;
  bool readable = references(h) == 1;
  void* dup = nullptr;
  if (sys.duplicateString(h, &dup) >= 0) {
    readable = readable && dup == h && references(h) == 2;
    sys.deleteString(dup);
    readable = readable && references(h) == 1;
  }
  sys.deleteString(h);
  return readable;
}

template <class F>
void resolve(F& f, HMODULE m, const char* name) {
  f = exported<F>(m, name);
}

// Who allocates a block: the first caller outside this DLL and outside combase and ole32 (the
// spy's own frames come first, then the allocator's).
enum class owner { program, components, other };
owner allocator() {
  void* frames[32];
  const USHORT n = RtlCaptureStackBackTrace(0, 32, frames, nullptr);
  static const HMODULE exe = GetModuleHandleW(nullptr);
  static const HMODULE combase = GetModuleHandleW(L"combase.dll");
  static const HMODULE ole32 = GetModuleHandleW(L"ole32.dll");
  bool pastSpy = false;
  for (USHORT i = 0; i < n; ++i) {
    HMODULE m = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(frames[i]), &m);
    if (!pastSpy) {
      pastSpy = m != thisModule();
      if (!pastSpy) continue;
    }
    if (m == combase || m == ole32) continue;
    if (m == exe) return owner::program;
    if (m == thisModule()) return owner::components;
    return owner::other;
  }
  return owner::other;
}

// Sees every CoTaskMemAlloc and CoTaskMemFree of the process; keeps in the ledger the blocks of
// the program and of the components.
class spy final : public IMallocSpy {
 public:
  ::HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IMallocSpy) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // lives as long as the process
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  // Pre and Post of one allocation run on the allocating thread, one after the other.
  SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T n) override {
    requested_ = n;
    return n;
  }
  void* STDMETHODCALLTYPE PostAlloc(void* p) override {
    if (p) add(p, requested_);
    return p;
  }
  void* STDMETHODCALLTYPE PreFree(void* p, BOOL) override {
    drop(p);
    return p;
  }
  void STDMETHODCALLTYPE PostFree(BOOL) override {}
  SIZE_T STDMETHODCALLTYPE PreRealloc(void* p, SIZE_T n, void** actual, BOOL) override {
    reallocated_ = p && sim::ledgerHas(sim::kind::taskMem, p);
    drop(p);
    requested_ = n;
    *actual = p;
    return n;
  }
  void* STDMETHODCALLTYPE PostRealloc(void* p, BOOL) override {
    if (p && reallocated_) add(p, requested_);
    return p;
  }
  void* STDMETHODCALLTYPE PreGetSize(void* p, BOOL) override { return p; }
  SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T n, BOOL) override { return n; }
  void* STDMETHODCALLTYPE PreDidAlloc(void* p, BOOL) override { return p; }
  int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int did) override { return did; }
  void STDMETHODCALLTYPE PreHeapMinimize() override {}
  void STDMETHODCALLTYPE PostHeapMinimize() override {}

 private:
  static void add(void* p, SIZE_T n) {
    switch (allocator()) {
      case owner::program: sim::ledgerAdd(sim::kind::taskMem, p, fmt("%d bytes from the program", uint64_t(n))); break;
      case owner::components:
        sim::ledgerAdd(sim::kind::taskMem, p, fmt("%d bytes from the components", uint64_t(n)));
        break;
      case owner::other: break;
    }
  }
  static void drop(void* p) {
    if (p && sim::ledgerHas(sim::kind::taskMem, p)) sim::ledgerRemove(sim::kind::taskMem, p);
  }
  static inline thread_local SIZE_T requested_ = 0;
  static inline thread_local bool reallocated_ = false;
};

}  // namespace

HMODULE thisModule() {
  static const HMODULE self = [] {
    HMODULE m = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &m);
    return m;
  }();
  return self;
}

std::string moduleOf(const void* p) {
  HMODULE m = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(p), &m))
    return "?";
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(m, path, MAX_PATH);
  std::u16string_view full(reinterpret_cast<const char16_t*>(path), n);
  const size_t slash = full.find_last_of(u"\\/");
  return toUtf8(slash == std::u16string_view::npos ? full : full.substr(slash + 1));
}

std::string loadSystem(platformTable& out) {
  // Never freed: the program holds strings and blocks of theirs until the process ends.
  HMODULE combase = loadSystemDll(L"combase.dll");
  HMODULE ole32 = loadSystemDll(L"ole32.dll");
  resolve(sys.roInitialize, combase, "RoInitialize");
  resolve(sys.roUninitialize, combase, "RoUninitialize");
  resolve(sys.createString, combase, "WindowsCreateString");
  resolve(sys.duplicateString, combase, "WindowsDuplicateString");
  resolve(sys.deleteString, combase, "WindowsDeleteString");
  resolve(sys.rawBuffer, combase, "WindowsGetStringRawBuffer");
  resolve(sys.alloc, ole32, "CoTaskMemAlloc");
  resolve(sys.free, ole32, "CoTaskMemFree");
  resolve(sys.registerSpy, ole32, "CoRegisterMallocSpy");
  if (!sys.roInitialize || !sys.roUninitialize || !sys.createString || !sys.duplicateString || !sys.deleteString ||
      !sys.rawBuffer || !sys.alloc || !sys.free || !sys.registerSpy)
    return "combase or ole32 lacks a function the components use";
  if (!countsReadable()) return "the reference count of an HSTRING is not where the components read it";
  out = platformTable{};
  out.RoInitialize = roInitialize;
  out.RoUninitialize = roUninitialize;
  out.WindowsCreateString = createString;
  out.WindowsDeleteString = deleteString;
  out.WindowsGetStringRawBuffer = rawBuffer;
  out.CoTaskMemAlloc = alloc;
  out.CoTaskMemFree = release;
  return "";
}

void sweepStrings() {
  for (const void* h : sim::ledgerEntries(sim::kind::hstring)) {
    void* s = const_cast<void*>(h);
    std::lock_guard lk(heldMu);
    if (!held.count(s) || references(s) != 1) continue;  // someone else holds it still
    sim::ledgerRemove(sim::kind::hstring, s);
    held.erase(s);
    sys.deleteString(s);
  }
}

std::string watchTaskMemory() {
  static spy theSpy;
  const HRESULT r = sys.registerSpy(&theSpy);
  return r < 0 ? fmt("CoRegisterMallocSpy: HRESULT 0x%08X", uint32_t(r)) : "";
}

}  // namespace tavo::world
