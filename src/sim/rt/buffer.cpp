#include <algorithm>
#include <cstring>
#include <mutex>

#include "sim/rt/fakes.h"
#include "sim/rt/runtime.h"
#include "winrt/iid.h"
#include "winrt/slots.h"

namespace tavo::sim {
namespace {

constexpr const char* bufferClass = "Windows.Storage.Streams.Buffer";

struct fakeBuf : fake {
  // The byte area is never empty, so even a 0-capacity buffer has an address, as on Windows.
  fakeBuf(uint32_t cap, bufferPlan p)
      : fake(bufferClass), bytes(std::max<uint32_t>(cap, 1)), capacity(cap), plan(std::move(p)) {
    implement(iid::IBuffer, bufferTable);
    if (!plan.noByteAccess) implement(iid::IBufferByteAccess, accessTable);
  }
  static HRESULT TAVO_STDCALL getCapacity(void* self, uint32_t* out) {
    *out = fake::self<fakeBuf>(self).capacity;
    return 0;
  }
  static HRESULT TAVO_STDCALL getLength(void* self, uint32_t* out) {
    auto& b = fake::self<fakeBuf>(self);
    if (b.plan.lengthResult < 0) return b.plan.lengthResult;
    std::lock_guard lk(b.mu);
    *out = b.plan.length.value_or(b.length);
    return 0;
  }
  static HRESULT TAVO_STDCALL putLength(void* self, uint32_t n) {
    auto& b = fake::self<fakeBuf>(self);
    if (b.plan.putLengthResult < 0) return b.plan.putLengthResult;
    if (n > b.capacity) return hresult::invalidArg;
    std::lock_guard lk(b.mu);
    b.length = n;
    return 0;
  }
  static HRESULT TAVO_STDCALL buffer(void* self, uint8_t** out) {
    auto& b = fake::self<fakeBuf>(self);
    b.calls()->hit("Buffer");
    *out = nullptr;
    if (b.plan.byteAccessResult < 0) return b.plan.byteAccessResult;
    if (!b.plan.nullBytes) *out = b.bytes.data();
    return 0;
  }
  static inline const vtable<itf::IBuffer> bufferTable{{slot::IBuffer::get_Capacity, &getCapacity},
                                                       {slot::IBuffer::get_Length, &getLength},
                                                       {slot::IBuffer::put_Length, &putLength}};
  static inline const vtable<itf::IBufferByteAccess> accessTable{{slot::IBufferByteAccess::Buffer, &buffer}};

  std::mutex mu;
  std::vector<uint8_t> bytes;
  uint32_t capacity;
  uint32_t length = 0;
  bufferPlan plan;
};

struct fakeFactory : fake {
  explicit fakeFactory(bufferFactoryPlan p) : fake(bufferClass), plan(std::move(p)) {
    implement(iid::IBufferFactory, table);
  }
  static HRESULT TAVO_STDCALL create(void* self, uint32_t capacity, void** out) {
    auto& f = fake::self<fakeFactory>(self);
    f.calls()->hit("Create");
    *out = nullptr;
    if (f.plan.createResult < 0) return f.plan.createResult;
    *out = (new fakeBuf(capacity, f.plan.buffers))->face(iid::IBuffer).p;
    return 0;
  }
  static inline const vtable<itf::IBufferFactory> table{{slot::IBufferFactory::Create, &create}};
  bufferFactoryPlan plan;
};

struct fakePlain : fake {
  fakePlain(std::string cls, bool closable) : fake(std::move(cls)) {
    static const vtable<itf::IInspectable> table;
    implement(iid::IInspectable, table);
    if (closable) implementClosable();
  }
};

}  // namespace

comRef fakeBuffer(std::vector<uint8_t> bytes, bufferPlan plan, std::shared_ptr<probe>* calls) {
  auto* b = new fakeBuf(uint32_t(bytes.size()), std::move(plan));
  if (!bytes.empty()) std::memcpy(b->bytes.data(), bytes.data(), bytes.size());
  b->length = uint32_t(bytes.size());
  if (calls) *calls = b->calls();
  return comRef(b->face(iid::IBuffer));
}

std::optional<bufferContents> inspectBuffer(com buffer) {
  if (!buffer) return std::nullopt;
  fake* f = fake::from(buffer.p);
  auto* b = dynamic_cast<fakeBuf*>(f);
  if (!b) return std::nullopt;
  std::lock_guard lk(b->mu);
  return bufferContents{b->capacity, b->length, std::vector<uint8_t>(b->bytes.begin(), b->bytes.begin() + b->length)};
}

comRef fakeBufferFactory(bufferFactoryPlan plan) {
  return comRef((new fakeFactory(std::move(plan)))->face(iid::IBufferFactory));
}

comRef fakeInspectable(std::string runtimeClass, bool closable, std::shared_ptr<probe>* calls) {
  auto* p = new fakePlain(std::move(runtimeClass), closable);
  if (calls) *calls = p->calls();
  return comRef(p->face(iid::IInspectable));
}

void registerBufferClass(bufferFactoryPlan plan) {
  registerClass(bufferClass, simClass{[plan](const guid& iid, void** out) -> HRESULT {
                                        comRef f = fakeBufferFactory(plan);
                                        return f->call<const guid*, void**>(0, &iid, out).result;
                                      },
                                      nullptr});
}

}  // namespace tavo::sim
