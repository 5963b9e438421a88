/*
 * Joins and leaves the multithreaded apartment around one operation, pins that apartment for the
 * process, and creates activation factories and instances by class name. Platform calls go through
 * platform(), and hr() turns each HRESULT into a labelled Status.
 */
#include "winrt/runtime.h"

#include <string>

#include "winrt/platform.h"

namespace tavo {

// A std::thread is one OS thread for its whole life, so the apartment set up here stays with
// the operation; nothing needs binding.
Status withRT(const std::function<Status()>& fn) {
  if (Status s = hr(platform().RoInitialize(roInitMultithreaded), "RoInitialize(MTA)"); !s) return s;
  Status result = fn();
  platform().RoUninitialize();
  return result;
}

Status pinMTA() {
  mtaCookie cookie = nullptr;
  return hr(platform().CoIncrementMTAUsage(&cookie), "CoIncrementMTAUsage");
}

Result<comRef> factory(std::string_view runtimeClass, const guid& iid) {
  Result<hstringRef> name = hstring(runtimeClass);
  if (!name) return std::unexpected(std::move(name.error()));
  void* out = nullptr;
  HRESULT r = platform().RoGetActivationFactory(name->get(), &iid, &out);
  // Adopted before the HRESULT is looked at, so a reference stored in out already has an owner
  // when the error return is taken.
  comRef f = comRef::adopt(out);
  if (Status s = hr(r, "RoGetActivationFactory " + std::string(runtimeClass)); !s)
    return std::unexpected(std::move(s.error()));
  return f;
}

Result<comRef> activate(std::string_view runtimeClass, const guid& iid) {
  Result<hstringRef> name = hstring(runtimeClass);
  if (!name) return std::unexpected(std::move(name.error()));
  void* out = nullptr;
  HRESULT r = platform().RoActivateInstance(name->get(), &out);
  comRef instance = comRef::adopt(out);
  if (Status s = hr(r, "RoActivateInstance " + std::string(runtimeClass)); !s)
    return std::unexpected(std::move(s.error()));
  // The activated object arrives as its default interface, so the one asked for needs this extra
  // query.
  return instance->query(iid);
}

}  // namespace tavo
