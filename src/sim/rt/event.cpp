#include "sim/rt/event.h"

#include "winrt/slots.h"

namespace tavo::sim {

HRESULT invokeHandler(void* handler, void* sender, void* args) {
  return vcall<HRESULT(void*, void*)>(handler, slot::ITypedEventHandler::Invoke, sender, args);
}

eventSource::~eventSource() { clear(); }

HRESULT eventSource::add(void* handler, int64_t* token) {
  if (!handler || !token) return hresult::pointer;
  *token = 0;
  void* held = nullptr;
  HRESULT r = vcall<HRESULT(const guid*, void**)>(handler, slot::IUnknown::QueryInterface, &iid_, &held);
  if (r < 0) return r;
  std::lock_guard lk(mu_);
  *token = next_++;
  handlers_.push_back({*token, held});
  return hresult::ok;
}

HRESULT eventSource::remove(int64_t token) {
  void* gone = nullptr;
  {
    std::lock_guard lk(mu_);
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
      if (it->token == token) {
        gone = it->handler;
        handlers_.erase(it);
        break;
      }
    }
  }
  com(gone).release();
  return hresult::ok;
}

int eventSource::raise(void* sender, void* args) {
  std::vector<void*> targets;
  {
    std::lock_guard lk(mu_);
    for (auto& e : handlers_) {
      com(e.handler).addRef();  // kept alive across the call even if removed meanwhile
      targets.push_back(e.handler);
    }
  }
  for (void* h : targets) {
    invokeHandler(h, sender, args);
    com(h).release();
  }
  return int(targets.size());
}

int eventSource::count() {
  std::lock_guard lk(mu_);
  return int(handlers_.size());
}

void eventSource::clear() {
  std::vector<entry> gone;
  {
    std::lock_guard lk(mu_);
    gone.swap(handlers_);
  }
  for (auto& e : gone) com(e.handler).release();
}

}  // namespace tavo::sim
