#pragma once
// Reusable fakes: asynchronous operations, vectors, buffers and the buffer factory.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "sim/rt/fake.h"
#include "winrt/com.h"
#include "winrt/iid.h"
#include "winrt/slots.h"

namespace tavo::sim {

inline constexpr Duration neverCompletes = Duration::max();

// How an IAsyncOperation<T> behaves, against clock() time from its creation.
struct asyncPlan {
  Duration delay{};                              // Started until then; neverCompletes: never
  int32_t status = abi::AsyncStatus::Completed;  // the status once complete (any value)
  HRESULT errorCode = 0;                         // get_ErrorCode
  HRESULT statusResult = 0;                      // a failing get_Status
  HRESULT errorCodeResult = 0;                   // a failing get_ErrorCode
  HRESULT resultsResult = 0;                     // a failing GetResults
  bool noAsyncInfo = false;                      // QueryInterface for IAsyncInfo refused
};

// IAsyncOperation<interface> (GetResults hands out a new reference of `result`) and
// IAsyncOperation<32-bit value>. The probe counts "get_Status", "GetResults", "Cancel",
// "Close", "destroyed". Cancel makes the status Canceled (2) from then on. With `done`, the
// operation also completes only once done() holds (the simulated world's own condition).
comRef fakeAsync(asyncPlan plan, comRef result, std::shared_ptr<probe>* calls = nullptr,
                 std::function<bool()> done = nullptr);
comRef fakeAsync32(asyncPlan plan, int32_t result, std::shared_ptr<probe>* calls = nullptr,
                   std::function<bool()> done = nullptr);

struct vectorPlan {
  HRESULT sizeResult = 0;              // a failing get_Size
  std::vector<uint32_t> failingItems;  // GetAt fails (E_FAIL) at these positions
};
// IVectorView<interface>: GetAt hands out new references; past the end E_BOUNDS.
comRef fakeVectorView(std::vector<comRef> items, vectorPlan plan = {}, std::shared_ptr<probe>* calls = nullptr);
// IVector<GUID> (as an advertisement's ServiceUuids): get_Size and GetAt.
comRef fakeGuidVector(std::vector<guid> items, vectorPlan plan = {});

struct bufferPlan {
  std::optional<uint32_t> length;  // get_Length reports this instead of the real length
  HRESULT lengthResult = 0;        // a failing get_Length
  HRESULT putLengthResult = 0;     // a failing put_Length
  bool noByteAccess = false;       // QueryInterface for IBufferByteAccess refused
  HRESULT byteAccessResult = 0;    // a failing IBufferByteAccess::Buffer
  bool nullBytes = false;          // Buffer succeeds with a null pointer
};
// Windows.Storage.Streams.Buffer holding `bytes` (capacity and length their size).
// The probe counts "Buffer" (byte access reads).
comRef fakeBuffer(std::vector<uint8_t> bytes, bufferPlan plan = {}, std::shared_ptr<probe>* calls = nullptr);
// The contents of a fake buffer: capacity, length and bytes[0, length) (nullopt for others).
struct bufferContents {
  uint32_t capacity = 0;
  uint32_t length = 0;
  std::vector<uint8_t> bytes;
};
std::optional<bufferContents> inspectBuffer(com buffer);

struct bufferFactoryPlan {
  HRESULT createResult = 0;  // a failing Create
  bufferPlan buffers;        // how the created buffers behave
};
// IBufferFactory of Windows.Storage.Streams.Buffer.
comRef fakeBufferFactory(bufferFactoryPlan plan = {});
// Registers Windows.Storage.Streams.Buffer with that factory (simEnv does so by default).
void registerBufferClass(bufferFactoryPlan plan = {});

// A GattWriteResult: its status and, when set, the ATT error byte as Windows hands it out (an
// IReference<UInt8>; none: a null reference).
struct writeResultPlan {
  int32_t status = 0;  // GattCommunicationStatus
  std::optional<uint8_t> protocolError;
  HRESULT statusResult = 0;         // a failing get_Status
  HRESULT protocolErrorResult = 0;  // a failing get_ProtocolError
  HRESULT valueResult = 0;          // a failing get_Value of the byte
};
comRef fakeWriteResult(writeResultPlan plan);
// IReference<UInt8> holding `value`.
comRef fakeByteReference(uint8_t value, HRESULT valueResult = 0);

// A plain runtime object answering IInspectable and, when closable, IClosable (probe: "Close").
comRef fakeInspectable(std::string runtimeClass, bool closable, std::shared_ptr<probe>* calls = nullptr);

inline constexpr HRESULT eBounds = HRESULT(0x8000000B);  // E_BOUNDS

}  // namespace tavo::sim
