#include <mutex>

#include "sim/rt/fakes.h"
#include "winrt/iid.h"
#include "winrt/slots.h"

namespace tavo::sim {
namespace {

// The generic identifier stands for the instance IID: the program only asks for IAsyncInfo.
constexpr guid asyncOperationIID = iid::IAsyncOperation;

struct fakeAsyncOp : fake {
  fakeAsyncOp(asyncPlan p, comRef r, int32_t v, std::function<bool()> d)
      : fake("Windows.Foundation.IAsyncOperation`1"), plan(p), done(std::move(d)), result(std::move(r)), value(v) {
    completeAt = plan.delay == neverCompletes ? kNever : clock().now() + plan.delay;
    implement(asyncOperationIID, opTable);
    if (!plan.noAsyncInfo) implement(iid::IAsyncInfo, infoTable);
  }

  int32_t status() {
    std::lock_guard lk(mu);
    if (canceled) return abi::AsyncStatus::Canceled;
    bool complete = completeAt != kNever && clock().now() >= completeAt;
    if (complete && done) complete = done();
    return complete ? plan.status : abi::AsyncStatus::Started;
  }

  static HRESULT TAVO_STDCALL getId(void*, uint32_t* id) {
    *id = 1;
    return 0;
  }
  static HRESULT TAVO_STDCALL getStatus(void* self, int32_t* out) {
    auto& a = fake::self<fakeAsyncOp>(self);
    a.calls()->hit("get_Status");
    if (a.plan.statusResult < 0) return a.plan.statusResult;
    *out = a.status();
    return 0;
  }
  static HRESULT TAVO_STDCALL getErrorCode(void* self, int32_t* out) {
    auto& a = fake::self<fakeAsyncOp>(self);
    a.calls()->hit("get_ErrorCode");
    if (a.plan.errorCodeResult < 0) return a.plan.errorCodeResult;
    *out = a.plan.errorCode;
    return 0;
  }
  static HRESULT TAVO_STDCALL cancel(void* self) {
    auto& a = fake::self<fakeAsyncOp>(self);
    a.calls()->hit("Cancel");
    std::lock_guard lk(a.mu);
    a.canceled = true;
    return 0;
  }
  static HRESULT TAVO_STDCALL close(void* self) {
    fake::self<fakeAsyncOp>(self).calls()->hit("Close");
    return 0;
  }
  static HRESULT TAVO_STDCALL putCompleted(void*, void*) { return hresult::notImpl; }
  static HRESULT TAVO_STDCALL getCompleted(void*, void** out) {
    *out = nullptr;
    return hresult::notImpl;
  }
  // One entry serves both result kinds: a pointer-size or a 32-bit out-parameter.
  static HRESULT TAVO_STDCALL getResults(void* self, void* out) {
    auto& a = fake::self<fakeAsyncOp>(self);
    a.calls()->hit("GetResults");
    if (a.plan.resultsResult < 0) return a.plan.resultsResult;
    if (a.status() != abi::AsyncStatus::Completed) return hresult::illegalMethodCall;
    if (a.result) {
      *static_cast<void**>(out) = a.result->p;
      a.result->addRef();
    } else if (a.pointerResult) {
      *static_cast<void**>(out) = nullptr;
    } else {
      *static_cast<int32_t*>(out) = a.value;
    }
    return 0;
  }

  static inline const vtable<itf::IAsyncOperation> opTable{{slot::IAsyncOperation::put_Completed, &putCompleted},
                                                           {slot::IAsyncOperation::get_Completed, &getCompleted},
                                                           {slot::IAsyncOperation::GetResults, &getResults}};
  static inline const vtable<itf::IAsyncInfo> infoTable{{slot::IAsyncInfo::get_Id, &getId},
                                                        {slot::IAsyncInfo::get_Status, &getStatus},
                                                        {slot::IAsyncInfo::get_ErrorCode, &getErrorCode},
                                                        {slot::IAsyncInfo::Cancel, &cancel},
                                                        {slot::IAsyncInfo::Close, &close}};

  std::mutex mu;
  asyncPlan plan;
  std::function<bool()> done;
  comRef result;
  int32_t value;
  bool pointerResult = false;
  bool canceled = false;
  TimePoint completeAt;
};

comRef make(asyncPlan plan, comRef result, int32_t value, bool pointer, std::shared_ptr<probe>* calls,
            std::function<bool()> done) {
  auto* a = new fakeAsyncOp(plan, std::move(result), value, std::move(done));
  a->pointerResult = pointer;
  if (calls) *calls = a->calls();
  return comRef(a->face(asyncOperationIID));
}

}  // namespace

comRef fakeAsync(asyncPlan plan, comRef result, std::shared_ptr<probe>* calls, std::function<bool()> done) {
  return make(plan, std::move(result), 0, true, calls, std::move(done));
}

comRef fakeAsync32(asyncPlan plan, int32_t result, std::shared_ptr<probe>* calls, std::function<bool()> done) {
  return make(plan, comRef(), result, false, calls, std::move(done));
}

}  // namespace tavo::sim
