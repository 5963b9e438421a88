#include "winrt/async.h"

#include "base/format.h"
#include "winrt/iid.h"
#include "winrt/slots.h"

namespace tavo {
namespace {

constexpr Duration pollInterval = 5ms;

Result<comRef> fetch(com op, comRef*) { return op.getRef(slot::IAsyncOperation::GetResults); }
Result<int32_t> fetch(com op, int32_t*) { return op.get<int32_t>(slot::IAsyncOperation::GetResults); }

}  // namespace

template <class T>
requires asyncResult<T> Result<T> waitResult(comRef operation, Duration limit) {
  if (!operation) return fail("пустая асинхронная операция");
  // Declared after the operation, so released before it on every path.
  Result<comRef> info = operation->query(iid::IAsyncInfo);
  if (!info) return std::unexpected(std::move(info.error()));
  TimePoint deadline = clock().now() + limit;
  for (;;) {
    Result<int32_t> status = (*info)->get<int32_t>(slot::IAsyncInfo::get_Status);
    if (!status) return std::unexpected(std::move(status.error()));
    switch (*status) {
      case abi::AsyncStatus::Completed: return fetch(operation.get(), static_cast<T*>(nullptr));
      case abi::AsyncStatus::Canceled:
      case abi::AsyncStatus::Error: {
        Result<int32_t> code = (*info)->get<int32_t>(slot::IAsyncInfo::get_ErrorCode);
        return failf(errc::platform, "WinRT async status %d, HRESULT 0x%08X", *status, uint32_t(code.value_or(0)));
      }
      case abi::AsyncStatus::Started: break;
      default: return failf("неизвестный AsyncStatus %d", *status);
    }
    if (clock().now() > deadline) {
      (void)(*info)->invoke(slot::IAsyncInfo::Cancel);
      return failf(errc::timedOut, "тайм-аут Windows BLE (%s)", durationText(limit));
    }
    clock().sleepFor(pollInterval);
  }
}

template Result<comRef> waitResult<comRef>(comRef, Duration);
template Result<int32_t> waitResult<int32_t>(comRef, Duration);

}  // namespace tavo
