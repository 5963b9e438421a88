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

// The Russian text of each GattCommunicationStatus; the status name closes it in parentheses,
// where the ATT error byte joins it.
struct statusText {
  int32_t status;
  errc code;
  const char* stem;
  const char* name;
};
constexpr statusText statusTexts[] = {
    {abi::GattCommunicationStatus::Unreachable, errc::unreachable, "GATT: устройство недоступно", "Unreachable"},
    {abi::GattCommunicationStatus::ProtocolError, errc::protocolError, "GATT: ошибка протокола", "ProtocolError"},
    {abi::GattCommunicationStatus::AccessDenied, errc::accessDenied, "GATT: доступ запрещен", "AccessDenied"},
};

// The ATT Error Response codes of the Bluetooth Core (its error code table) and of its
// Supplement (the common profile and service errors, 0xFC..0xFF).
struct attName {
  uint8_t code;
  const char* name;
};
constexpr attName attNames[] = {
    {0x01, "Invalid Handle"},
    {0x02, "Read Not Permitted"},
    {0x03, "Write Not Permitted"},
    {0x04, "Invalid PDU"},
    {0x05, "Insufficient Authentication"},
    {0x06, "Request Not Supported"},
    {0x07, "Invalid Offset"},
    {0x08, "Insufficient Authorization"},
    {0x09, "Prepare Queue Full"},
    {0x0A, "Attribute Not Found"},
    {0x0B, "Attribute Not Long"},
    {0x0C, "Encryption Key Size Too Short"},
    {0x0D, "Invalid Attribute Value Length"},
    {0x0E, "Unlikely Error"},
    {0x0F, "Insufficient Encryption"},
    {0x10, "Unsupported Group Type"},
    {0x11, "Insufficient Resources"},
    {0x12, "Database Out Of Sync"},
    {0x13, "Value Not Allowed"},
    {0xFC, "Write Request Rejected"},
    {0xFD, "Client Characteristic Configuration Descriptor Improperly Configured"},
    {0xFE, "Procedure Already in Progress"},
    {0xFF, "Out of Range"},
};

}  // namespace

std::string_view attErrorName(uint8_t code) {
  for (const attName& a : attNames)
    if (a.code == code) return a.name;
  // 0x80..0x9F are the server application's own errors.
  return code >= 0x80 && code <= 0x9F ? "Application Error" : "Reserved";
}

Status statusErr(int32_t status) { return statusErr(status, std::nullopt); }

Status statusErr(int32_t status, std::optional<uint8_t> protocolError) {
  if (status == abi::GattCommunicationStatus::Success) return ok();
  const std::string att = protocolError ? fmt("0x%02X %s", *protocolError, attErrorName(*protocolError)) : "";
  for (const statusText& t : statusTexts)
    if (t.status == status)
      return failf(t.code, "%s (%s%s)", t.stem, t.name, protocolError ? ", " + att : std::string());
  return protocolError ? failf("GATT status %d (%s)", status, att) : failf("GATT status %d", status);
}

std::optional<uint8_t> protocolErrorOf(com result, int slot) {
  Result<comRef> ref = result.getRef(slot);
  if (!ref || !*ref) return std::nullopt;
  Result<uint8_t> byte = (*ref)->get<uint8_t>(slot::IReference::get_Value);
  if (!byte) return std::nullopt;
  return *byte;
}

Status writeResultErr(comRef result) {
  if (!result) return fail("пустой GATT result");
  Result<int32_t> status = result->get<int32_t>(slot::IGattWriteResult::get_Status);
  if (!status) return fail(status.error());
  if (*status == abi::GattCommunicationStatus::Success) return ok();
  return statusErr(*status, protocolErrorOf(result.get(), slot::IGattWriteResult::get_ProtocolError));
}

Result<comRef> resultVector(comRef result) {
  static_assert(slot::IGattDeviceServicesResult::get_Services == slot::IGattCharacteristicsResult::get_Characteristics);
  static_assert(slot::IGattDeviceServicesResult::get_Status == slot::IGattCharacteristicsResult::get_Status);
  if (!result) return fail("пустой GATT result");
  Result<int32_t> status = result->get<int32_t>(slot::IGattDeviceServicesResult::get_Status);
  if (!status) return std::unexpected(std::move(status.error()));
  static_assert(slot::IGattDeviceServicesResult::get_ProtocolError ==
                slot::IGattCharacteristicsResult::get_ProtocolError);
  if (*status != abi::GattCommunicationStatus::Success)
    return fail(
        statusErr(*status, protocolErrorOf(result.get(), slot::IGattDeviceServicesResult::get_ProtocolError)).error());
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
