#include <algorithm>

#include "sim/rt/fakes.h"
#include "winrt/iid.h"
#include "winrt/slots.h"

namespace tavo::sim {
namespace {

// Generic identifiers stand for the instance IIDs: the program never queries for them.
constexpr guid vectorViewIID = iid::IVectorView;
constexpr guid vectorIID = iid::IVector;

bool failsAt(const vectorPlan& p, uint32_t i) {
  return std::find(p.failingItems.begin(), p.failingItems.end(), i) != p.failingItems.end();
}

struct fakeView : fake {
  fakeView(std::vector<comRef> v, vectorPlan p)
      : fake("Windows.Foundation.Collections.IVectorView`1"), items(std::move(v)), plan(std::move(p)) {
    implement(vectorViewIID, table);
  }
  static HRESULT TAVO_STDCALL getAt(void* self, uint32_t i, void** out) {
    auto& v = fake::self<fakeView>(self);
    v.calls()->hit("GetAt");
    *out = nullptr;
    if (i >= v.items.size()) return eBounds;
    if (failsAt(v.plan, i)) return hresult::fail;
    *out = v.items[i]->p;
    v.items[i]->addRef();
    return 0;
  }
  static HRESULT TAVO_STDCALL getSize(void* self, uint32_t* out) {
    auto& v = fake::self<fakeView>(self);
    v.calls()->hit("get_Size");
    if (v.plan.sizeResult < 0) return v.plan.sizeResult;
    *out = uint32_t(v.items.size());
    return 0;
  }
  static inline const vtable<itf::IVectorView> table{{slot::IVectorView::GetAt, &getAt},
                                                     {slot::IVectorView::get_Size, &getSize}};

  std::vector<comRef> items;
  vectorPlan plan;
};

struct fakeGuids : fake {
  fakeGuids(std::vector<guid> v, vectorPlan p)
      : fake("Windows.Foundation.Collections.IVector`1"), items(std::move(v)), plan(std::move(p)) {
    implement(vectorIID, table);
  }
  static HRESULT TAVO_STDCALL getAt(void* self, uint32_t i, guid* out) {
    auto& v = fake::self<fakeGuids>(self);
    *out = guid{};
    if (i >= v.items.size()) return eBounds;
    if (failsAt(v.plan, i)) return hresult::fail;
    *out = v.items[i];
    return 0;
  }
  static HRESULT TAVO_STDCALL getSize(void* self, uint32_t* out) {
    auto& v = fake::self<fakeGuids>(self);
    if (v.plan.sizeResult < 0) return v.plan.sizeResult;
    *out = uint32_t(v.items.size());
    return 0;
  }
  static inline const vtable<itf::IVector> table{{slot::IVector::GetAt, &getAt}, {slot::IVector::get_Size, &getSize}};

  std::vector<guid> items;
  vectorPlan plan;
};

}  // namespace

comRef fakeVectorView(std::vector<comRef> items, vectorPlan plan, std::shared_ptr<probe>* calls) {
  auto* v = new fakeView(std::move(items), std::move(plan));
  if (calls) *calls = v->calls();
  return comRef(v->face(vectorViewIID));
}

comRef fakeGuidVector(std::vector<guid> items, vectorPlan plan) {
  return comRef((new fakeGuids(std::move(items), std::move(plan)))->face(vectorIID));
}

}  // namespace tavo::sim
