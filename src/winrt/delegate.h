#pragma once
// Event-handler objects the platform can call (TypedEventHandler<sender, args>).
//
// The object is a CoTaskMemAlloc'd word holding &delegateVtbl; its state (reference count,
// IID, callback, refused IIDs) lives in delegateRegistry under delegateLock, keyed by the
// object's address. The platform may call the entries from any thread until it has released
// the object; the callback runs outside the lock and does its own locking.

#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "winrt/com.h"
#include "winrt/guid.h"
#include "winrt/platform.h"

namespace tavo {

// Called with the event arguments object, borrowed for the duration of the call.
using delegateFn = std::function<void(com args)>;
// Called with the sender and the arguments, both borrowed for the call. Events whose arguments
// are a plain IInspectable may pass none, so this form is called without them too.
using senderDelegateFn = std::function<void(com sender, com args)>;

inline constexpr size_t maxRejectedIIDs = 16;

struct delegate {
  uint32_t refs = 1;
  guid iid;
  delegateFn fn;
  senderDelegateFn withSender;  // instead of fn
  std::vector<guid> rejected;   // refused QueryInterface IIDs, in order, at most 16
};

// The handler object for events whose handler interface is `iid` (a derived event IID).
// The caller owns the one reference. "CoTaskMemAlloc: event delegate" when allocation fails.
Result<comRef> newDelegate(delegateFn fn, const guid& iid);
// The same for a callback that needs the sender (a call without a sender calls nothing).
Result<comRef> newSenderDelegate(senderDelegateFn fn, const guid& iid);

// The table entries, in table order.
HRESULT TAVO_STDCALL delQI(void* obj, const guid* riid, void** out);
uint32_t TAVO_STDCALL delAddRef(void* obj);
uint32_t TAVO_STDCALL delRelease(void* obj);
HRESULT TAVO_STDCALL delInvoke(void* obj, void* sender, void* args);

extern void* const delegateVtbl[4];

std::unordered_map<void*, delegate>& delegateRegistry();
std::mutex& delegateLock();

// A copy of the refused IIDs of a live delegate (empty for any other object).
std::vector<guid> rejectedIIDs(com obj);
// The reference count of a live delegate, 0 for any other object (for tests).
uint32_t delegateRefs(com obj);

}  // namespace tavo
