#pragma once
// GATT communication status, GATT result objects and IBuffer bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "winrt/com.h"

namespace tavo {

inline constexpr uint32_t maxBLEBuffer = 65536;

// GattCommunicationStatus to an error: 0 none; 1..3 the Russian texts; others "GATT status %d".
Status statusErr(int32_t status);
// The same with the ATT error byte Windows gave with it, named inside the text:
// "GATT: ошибка протокола (ProtocolError, 0x0F Insufficient Encryption)"; "GATT status 4 (0x0F ...)".
// Success stays no error whatever the byte; no byte gives statusErr's text.
Status statusErr(int32_t status, std::optional<uint8_t> protocolError);
// "Insufficient Encryption" for 0x0F: the ATT error code's name ("Reserved", "Application Error").
std::string_view attErrorName(uint8_t code);

// The ATT error byte of a GATT result (IReference<UInt8> from the getter at `slot`): none when
// Windows gives none, or when it cannot be read (the status alone then says what happened).
std::optional<uint8_t> protocolErrorOf(com result, int slot);

// A GattWriteResult as an error: its status and ATT error byte. Consumes the result; 0 gives
// "пустой GATT result".
Status writeResultErr(comRef result);

// The vector of a GattDeviceServicesResult or GattCharacteristicsResult (both getters share a
// slot), after its status; "пустой GATT result" for 0. Consumes the result reference.
Result<comRef> resultVector(comRef result);

// A copy of the buffer's bytes (length 0 gives none; over 65536 "недопустимая длина BLE buffer").
Result<std::vector<uint8_t>> readBuffer(com buffer);

// A new buffer holding `data`, from an IBufferFactory of Windows.Storage.Streams.Buffer.
Result<comRef> makeBuffer(com bufferFactory, std::span<const uint8_t> data);

}  // namespace tavo
