#include "sim/rt/fake.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/rt/ledger.h"
#include "sim/rt/runtime.h"
#include "winrt/iid.h"

namespace tavo::sim {

void probe::hit(const std::string& what) {
  std::lock_guard lk(mu_);
  ++counts_[what];
}

int probe::count(const std::string& what) {
  std::lock_guard lk(mu_);
  auto it = counts_.find(what);
  return it == counts_.end() ? 0 : it->second;
}

fake::fake(std::string runtimeClass, bool inspectable) : class_(std::move(runtimeClass)), inspectable_(inspectable) {
  ledgerAdd(kind::object, this, class_);
}

fake::~fake() {
  ledgerRemove(kind::object, this);
  probe_->hit("destroyed");
}

void fake::implement(const guid& iid, const void* const* table) {
  if (count_ == maxFaces) std::abort();
  faces_[count_] = {table, this};
  iids_[count_] = iid;
  ++count_;
}

void fake::ownedBy(uint64_t address) { ledgerOwn(this, address); }

void fake::implementClosable() {
  static const vtable<itf::IClosable> table{{slot::IClosable::Close, &fake::closeEntry}};
  implement(iid::IClosable, table);
}

com fake::face(const guid& iid) {
  for (int i = 0; i < count_; ++i)
    if (iids_[i] == iid) return com(&faces_[i]);
  if (count_ && (iid == iid::IUnknown || (inspectable_ && iid == iid::IInspectable))) return com(&faces_[0]);
  return com();
}

comRef fake::share(const guid& iid) {
  com c = face(iid);
  if (c) addRef();
  return comRef(c);
}

uint32_t fake::addRef() { return ++refs_; }

uint32_t fake::release() {
  uint32_t n = --refs_;
  if (n == 0) delete this;
  return n;
}

fake* fake::from(void* itf) { return static_cast<faceSlot*>(itf)->owner; }

HRESULT TAVO_STDCALL fake::qi(void* itf, const guid* iid, void** out) {
  if (!out || !iid) return hresult::pointer;
  fake* f = from(itf);
  com c = f->face(*iid);
  *out = c.p;
  if (!c) return hresult::noInterface;
  f->addRef();
  return hresult::ok;
}

uint32_t TAVO_STDCALL fake::addRefEntry(void* itf) { return from(itf)->addRef(); }
uint32_t TAVO_STDCALL fake::releaseEntry(void* itf) { return from(itf)->release(); }

HRESULT TAVO_STDCALL fake::getIids(void* itf, uint32_t* count, guid** iids) {
  if (!count || !iids) return hresult::pointer;
  fake* f = from(itf);
  std::vector<guid> own;
  for (int i = 0; i < f->count_; ++i)
    if (f->iids_[i] != iid::IUnknown && f->iids_[i] != iid::IInspectable) own.push_back(f->iids_[i]);
  *count = uint32_t(own.size());
  *iids = static_cast<guid*>(platform().CoTaskMemAlloc(sizeof(guid) * std::max<size_t>(own.size(), 1)));
  if (!*iids) return hresult::outOfMemory;
  if (!own.empty()) std::memcpy(static_cast<void*>(*iids), own.data(), sizeof(guid) * own.size());
  return hresult::ok;
}

HRESULT TAVO_STDCALL fake::getRuntimeClassName(void* itf, HSTRING* name) {
  if (!name) return hresult::pointer;
  *name = makeHString(std::string_view(from(itf)->class_));
  return hresult::ok;
}

HRESULT TAVO_STDCALL fake::getTrustLevel(void*, int32_t* level) {
  if (!level) return hresult::pointer;
  *level = 0;  // BaseTrust
  return hresult::ok;
}

HRESULT TAVO_STDCALL fake::notImplemented(void*) { return hresult::notImpl; }

void fake::misplaced(const char* interface, int slot) {
  std::fprintf(stderr, "fake function table of %s: slot %d given twice or not the fake's to give\n", interface, slot);
  std::abort();
}

HRESULT TAVO_STDCALL fake::closeEntry(void* itf) {
  fake* f = from(itf);
  f->probe_->hit("Close");
  f->onClose();
  return hresult::ok;
}

}  // namespace tavo::sim
