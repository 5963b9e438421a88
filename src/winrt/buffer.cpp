#include "winrt/buffer.h"

#include <cstring>

#include "base/format.h"
#include "winrt/iid.h"
#include "winrt/slots.h"

namespace tavo {
namespace {

// The byte area of a buffer through IBufferByteAccess.
Result<uint8_t*> bytesOf(com byteAccess) {
  Result<void*> p = byteAccess.get<void*>(slot::IBufferByteAccess::Buffer);
  if (!p) return failf("IBufferByteAccess: %v", p.error());
  if (!*p) return failf("IBufferByteAccess: %v", std::optional<Error>());
  return static_cast<uint8_t*>(*p);
}

}  // namespace

Status statusErr(int32_t status) {
  switch (status) {
    case abi::GattCommunicationStatus::Success: return ok();
    case abi::GattCommunicationStatus::Unreachable:
      return fail(errc::unreachable, "GATT: устройство недоступно (Unreachable)");
    case abi::GattCommunicationStatus::ProtocolError:
      return fail(errc::protocolError, "GATT: ошибка протокола (ProtocolError)");
    case abi::GattCommunicationStatus::AccessDenied:
      return fail(errc::accessDenied, "GATT: доступ запрещен (AccessDenied)");
    default: return failf("GATT status %d", status);
  }
}

Result<comRef> resultVector(comRef result) {
  static_assert(slot::IGattDeviceServicesResult::get_Services == slot::IGattCharacteristicsResult::get_Characteristics);
  static_assert(slot::IGattDeviceServicesResult::get_Status == slot::IGattCharacteristicsResult::get_Status);
  if (!result) return fail("пустой GATT result");
  Result<int32_t> status = result->get<int32_t>(slot::IGattDeviceServicesResult::get_Status);
  if (!status) return std::unexpected(std::move(status.error()));
  if (Status s = statusErr(*status); !s) return std::unexpected(std::move(s.error()));
  return result->getRef(slot::IGattDeviceServicesResult::get_Services);
}

Result<std::vector<uint8_t>> readBuffer(com buffer) {
  Result<uint32_t> n = buffer.get<uint32_t>(slot::IBuffer::get_Length);
  if (!n) return std::unexpected(std::move(n.error()));
  if (*n == 0) return std::vector<uint8_t>();
  if (*n > maxBLEBuffer) return fail("недопустимая длина BLE buffer");
  Result<comRef> access = buffer.query(iid::IBufferByteAccess);
  if (!access) return std::unexpected(std::move(access.error()));
  Result<uint8_t*> p = bytesOf(access->get());
  if (!p) return std::unexpected(std::move(p.error()));
  return std::vector<uint8_t>(*p, *p + *n);
}

Result<comRef> makeBuffer(com bufferFactory, std::span<const uint8_t> data) {
  auto n = uint32_t(data.size());
  Result<comRef> buf = bufferFactory.getRef<uint32_t>(slot::IBufferFactory::Create, n);
  if (!buf) return std::unexpected(std::move(buf.error()));
  {
    Result<comRef> access = (*buf)->query(iid::IBufferByteAccess);
    if (!access) return std::unexpected(std::move(access.error()));
    Result<uint8_t*> p = bytesOf(access->get());
    if (!p) return std::unexpected(std::move(p.error()));
    if (n) std::memcpy(*p, data.data(), n);
  }
  if (Status s = (*buf)->invoke<uint32_t>(slot::IBuffer::put_Length, n); !s)
    return std::unexpected(std::move(s.error()));
  return std::move(*buf);
}

}  // namespace tavo
