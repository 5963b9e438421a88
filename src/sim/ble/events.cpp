#include "sim/rt/clock.h"
#include "sim/ble/state.h"
#include "winrt/slots.h"

namespace tavo::sim {

void platformAt(TimePoint t, std::function<void()> fn) {
  if (auto* sc = dynamic_cast<simClock*>(&clock())) return sc->schedule(t, std::move(fn));
  // On the real clock (the training build) each event gets a thread of its own.
  std::thread([t, fn = std::move(fn)] {
    clock().sleepUntil(t);
    fn();
  }).detach();
}

HRESULT invokeHandler(const comRef& handler, com args) { return invokeHandler(handler, com(), args); }

HRESULT invokeHandler(const comRef& handler, com sender, com args) {
  return vcall<HRESULT(void*, void*)>(handler.raw(), slot::ITypedEventHandler::Invoke, sender.p, args.p);
}

}  // namespace tavo::sim
