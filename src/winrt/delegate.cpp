#include "winrt/delegate.h"

#include "winrt/iid.h"

namespace tavo {

std::unordered_map<void*, delegate>& delegateRegistry() {
  static auto* m = new std::unordered_map<void*, delegate>();  // platform threads may outlive statics
  return *m;
}

std::mutex& delegateLock() {
  static auto* m = new std::mutex();
  return *m;
}

void* const delegateVtbl[4] = {
    reinterpret_cast<void*>(&delQI),
    reinterpret_cast<void*>(&delAddRef),
    reinterpret_cast<void*>(&delRelease),
    reinterpret_cast<void*>(&delInvoke),
};

namespace {

Result<comRef> registered(delegate d) {
  void* block = platform().CoTaskMemAlloc(sizeof(void*));
  if (!block) return fail("CoTaskMemAlloc: event delegate");
  *static_cast<void* const**>(block) = delegateVtbl;
  {
    std::lock_guard lk(delegateLock());
    delegateRegistry()[block] = std::move(d);
  }
  return comRef::adopt(block);
}

}  // namespace

Result<comRef> newDelegate(delegateFn fn, const guid& iid) {
  return registered(delegate{1, iid, std::move(fn), {}, {}});
}

Result<comRef> newSenderDelegate(senderDelegateFn fn, const guid& iid) {
  return registered(delegate{1, iid, {}, std::move(fn), {}});
}

HRESULT TAVO_STDCALL delQI(void* obj, const guid* riid, void** out) {
  if (!out || !riid) return hresult::pointer;
  *out = nullptr;
  std::lock_guard lk(delegateLock());
  auto it = delegateRegistry().find(obj);
  if (it == delegateRegistry().end()) return hresult::noInterface;
  delegate& d = it->second;
  if (*riid == d.iid || *riid == iid::IUnknown || *riid == iid::IAgileObject) {
    ++d.refs;
    *out = obj;
    return hresult::ok;
  }
  if (d.rejected.size() < maxRejectedIIDs) d.rejected.push_back(*riid);
  return hresult::noInterface;
}

uint32_t TAVO_STDCALL delAddRef(void* obj) {
  std::lock_guard lk(delegateLock());
  auto it = delegateRegistry().find(obj);
  if (it == delegateRegistry().end()) return 0;
  return ++it->second.refs;
}

uint32_t TAVO_STDCALL delRelease(void* obj) {
  uint32_t n;
  delegate gone;  // destroyed after the lock is released: its captures may lock on their own
  {
    std::lock_guard lk(delegateLock());
    auto it = delegateRegistry().find(obj);
    if (it == delegateRegistry().end()) return 0;
    n = --it->second.refs;
    if (n == 0) {
      gone = std::move(it->second);
      delegateRegistry().erase(it);
    }
  }
  if (n == 0) platform().CoTaskMemFree(obj);
  return n;
}

HRESULT TAVO_STDCALL delInvoke(void* obj, void* sender, void* args) {
  delegateFn fn;
  senderDelegateFn withSender;
  {
    std::lock_guard lk(delegateLock());
    auto it = delegateRegistry().find(obj);
    if (it == delegateRegistry().end()) return hresult::ok;
    fn = it->second.fn;
    withSender = it->second.withSender;
  }
  if (withSender ? !sender : !args || !fn) return hresult::ok;
  try {
    if (withSender) withSender(com(sender), com(args));
    else fn(com(args));
  } catch (...) {
    return hresult::fail;
  }
  return hresult::ok;
}

std::vector<guid> rejectedIIDs(com obj) {
  std::lock_guard lk(delegateLock());
  auto it = delegateRegistry().find(obj.p);
  return it == delegateRegistry().end() ? std::vector<guid>() : it->second.rejected;
}

uint32_t delegateRefs(com obj) {
  std::lock_guard lk(delegateLock());
  auto it = delegateRegistry().find(obj.p);
  return it == delegateRegistry().end() ? 0 : it->second.refs;
}

}  // namespace tavo
