#pragma once
// GATT communication status, GATT result objects and IBuffer bytes.

#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"
#include "winrt/com.h"

namespace tavo {

inline constexpr uint32_t maxBLEBuffer = 65536;

// GattCommunicationStatus to an error: 0 none; 1..3 the Russian texts; others "GATT status %d".
Status statusErr(int32_t status);

// The vector of a GattDeviceServicesResult or GattCharacteristicsResult (both getters share a
// slot), after its status; "пустой GATT result" for 0. Consumes the result reference.
Result<comRef> resultVector(comRef result);

// A copy of the buffer's bytes (length 0 gives none; over 65536 "недопустимая длина BLE buffer").
Result<std::vector<uint8_t>> readBuffer(com buffer);

// A new buffer holding `data`, from an IBufferFactory of Windows.Storage.Streams.Buffer.
Result<comRef> makeBuffer(com bufferFactory, std::span<const uint8_t> data);

}  // namespace tavo
