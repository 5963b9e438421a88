#pragma once
// Waiting for Windows Runtime asynchronous operations by polling their status.

#include <cstdint>

#include "base/clock.h"
#include "base/error.h"
#include "winrt/com.h"

namespace tavo {

// The result kinds of operations the program waits for: an interface pointer (owned by the
// caller) or a 32-bit value (GattCommunicationStatus and other enums).
template <class T>
concept asyncResult = std::same_as<T, comRef> || std::same_as<T, int32_t>;

// Takes the operation's reference. Polls IAsyncInfo get_Status every 5 ms through clock();
// Completed gives GetResults, Canceled/Error "WinRT async status %d, HRESULT 0x%08X", another
// value "неизвестный AsyncStatus %d", still Started after the limit (after Cancel)
// "тайм-аут Windows BLE (<limit>)". Operation 0: "пустая асинхронная операция".
// The IAsyncInfo and the operation are released exactly once on every path.
template <class T>
requires asyncResult<T> Result<T> waitResult(comRef operation, Duration limit);

extern template Result<comRef> waitResult<comRef>(comRef, Duration);
extern template Result<int32_t> waitResult<int32_t>(comRef, Duration);

// Calls the method at `slot` (arguments of types A..., a trailing out operation pointer) and
// waits for the operation it returns.
template <class T, class... A>
requires asyncResult<T> Result<T> async(com obj, int slot, Duration limit, std::type_identity_t<A>... args) {
  Result<comRef> op = obj.getRef<A...>(slot, args...);
  if (!op) return std::unexpected(std::move(op.error()));
  return waitResult<T>(std::move(*op), limit);
}

}  // namespace tavo
