// GATT status, GATT result objects and buffers.
#include "winrt/buffer.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "base/format.h"

#include "sim/rt/fakes.h"
#include "sim/rt/gtest.h"
#include "winrt/iid.h"
#include "winrt/runtime.h"
#include "winrt/slots.h"

namespace tavo {
namespace {

using sim::bufferPlan;

// Every GattCommunicationStatus, with and without the ATT error byte Windows gives with it.
TEST(StatusErr, StatusAndProtocolErrorByte) {
  namespace GS = abi::GattCommunicationStatus;
  const std::optional<uint8_t> none;
  struct {
    int32_t status;
    std::optional<uint8_t> byte;
    std::string error;
    errc code;
  } cases[] = {
      {GS::Success, none, "", errc::unknown},
      {GS::Success, 0x0F, "", errc::unknown},  // a byte beside Success is no refusal
      {GS::Unreachable, none, "GATT: устройство недоступно (Unreachable)", errc::unreachable},
      {GS::ProtocolError, none, "GATT: ошибка протокола (ProtocolError)", errc::protocolError},
      {GS::AccessDenied, none, "GATT: доступ запрещен (AccessDenied)", errc::accessDenied},
      {4, none, "GATT status 4", errc::unknown},
      {-1, none, "GATT status -1", errc::unknown},
      {GS::ProtocolError, 0x05, "GATT: ошибка протокола (ProtocolError, 0x05 Insufficient Authentication)",
       errc::protocolError},
      {GS::ProtocolError, 0x0F, "GATT: ошибка протокола (ProtocolError, 0x0F Insufficient Encryption)",
       errc::protocolError},
      {GS::ProtocolError, 0x03, "GATT: ошибка протокола (ProtocolError, 0x03 Write Not Permitted)",
       errc::protocolError},
      {GS::ProtocolError, 0x0D, "GATT: ошибка протокола (ProtocolError, 0x0D Invalid Attribute Value Length)",
       errc::protocolError},
      {GS::ProtocolError, 0x01, "GATT: ошибка протокола (ProtocolError, 0x01 Invalid Handle)", errc::protocolError},
      {GS::ProtocolError, 0x08, "GATT: ошибка протокола (ProtocolError, 0x08 Insufficient Authorization)",
       errc::protocolError},
      {GS::ProtocolError, 0x0C, "GATT: ошибка протокола (ProtocolError, 0x0C Encryption Key Size Too Short)",
       errc::protocolError},
      {GS::ProtocolError, 0x0E, "GATT: ошибка протокола (ProtocolError, 0x0E Unlikely Error)", errc::protocolError},
      {GS::ProtocolError, 0x13, "GATT: ошибка протокола (ProtocolError, 0x13 Value Not Allowed)", errc::protocolError},
      {GS::ProtocolError, 0x14, "GATT: ошибка протокола (ProtocolError, 0x14 Reserved)", errc::protocolError},
      {GS::ProtocolError, 0x00, "GATT: ошибка протокола (ProtocolError, 0x00 Reserved)", errc::protocolError},
      {GS::ProtocolError, 0x80, "GATT: ошибка протокола (ProtocolError, 0x80 Application Error)", errc::protocolError},
      {GS::ProtocolError, 0x9F, "GATT: ошибка протокола (ProtocolError, 0x9F Application Error)", errc::protocolError},
      {GS::ProtocolError, 0xA0, "GATT: ошибка протокола (ProtocolError, 0xA0 Reserved)", errc::protocolError},
      {GS::ProtocolError, 0xFD,
       "GATT: ошибка протокола (ProtocolError, 0xFD Client Characteristic Configuration Descriptor Improperly "
       "Configured)",
       errc::protocolError},
      {GS::ProtocolError, 0xFF, "GATT: ошибка протокола (ProtocolError, 0xFF Out of Range)", errc::protocolError},
      {GS::AccessDenied, 0x05, "GATT: доступ запрещен (AccessDenied, 0x05 Insufficient Authentication)",
       errc::accessDenied},
      {GS::Unreachable, 0x0E, "GATT: устройство недоступно (Unreachable, 0x0E Unlikely Error)", errc::unreachable},
      {4, 0x0F, "GATT status 4 (0x0F Insufficient Encryption)", errc::unknown},
  };
  for (auto& c : cases) {
    const std::string name = fmt("status %d, byte %d", c.status, c.byte ? int(*c.byte) : -1);
    Status s = statusErr(c.status, c.byte);
    EXPECT_EQ(s ? "" : s.error().text, c.error) << name;
    if (!s) {
      EXPECT_EQ(s.error().code, c.code) << name;
    }
    if (!c.byte) {
      Status plain = statusErr(c.status);
      EXPECT_EQ(plain ? "" : plain.error().text, c.error) << name;
    }
  }
}

// Every byte an ATT Error Response can carry: the codes of the Bluetooth Core's ATT error table and
// of its Supplement's common profile and service errors by their names there, the server
// application's own range, and every code either leaves reserved.
TEST(AttErrorName, EveryByte) {
  const std::map<uint8_t, std::string> named = {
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
  for (int b = 0; b <= 0xFF; ++b) {
    const auto it = named.find(uint8_t(b));
    const std::string want = it != named.end() ? it->second : b >= 0x80 && b <= 0x9F ? "Application Error" : "Reserved";
    EXPECT_EQ(attErrorName(uint8_t(b)), want) << fmt("0x%02X", b);
  }
}

// A GattDeviceServicesResult: a status and a vector of services.
struct fakeServicesResult : sim::fake {
  fakeServicesResult(int32_t s, comRef v)
      : fake("Windows.Devices.Bluetooth.GenericAttributeProfile.GattDeviceServicesResult"),
        status(s),
        services(std::move(v)) {
    implement(iid::IGattDeviceServicesResult, table);
  }
  static HRESULT TAVO_STDCALL getStatus(void* self, int32_t* out) {
    *out = fake::self<fakeServicesResult>(self).status;
    return 0;
  }
  static HRESULT TAVO_STDCALL getProtocolError(void*, void** out) {
    *out = nullptr;
    return 0;
  }
  static HRESULT TAVO_STDCALL getServices(void* self, void** out) {
    auto& r = fake::self<fakeServicesResult>(self);
    r.calls()->hit("get_Services");
    *out = r.services.share().detach().p;
    return 0;
  }
  static inline const sim::vtable<itf::IGattDeviceServicesResult> table{
      {slot::IGattDeviceServicesResult::get_Status, &getStatus},
      {slot::IGattDeviceServicesResult::get_ProtocolError, &getProtocolError},
      {slot::IGattDeviceServicesResult::get_Services, &getServices}};
  int32_t status;
  comRef services;
};

class Gatt : public sim::simTest {};

TEST_F(Gatt, ResultVector) {
  struct {
    int32_t status;
    std::string error;
  } cases[] = {{0, ""}, {3, "GATT: доступ запрещен (AccessDenied)"}, {1, "GATT: устройство недоступно (Unreachable)"}};
  for (auto& c : cases) {
    std::shared_ptr<sim::probe> result, vector;
    comRef v = sim::fakeVectorView({}, {}, &vector);
    void* raw = v.raw();
    comRef r = sim::makeFake<fakeServicesResult>(iid::IGattDeviceServicesResult, c.status, std::move(v));
    result = sim::fake::from(r.raw())->calls();
    Result<comRef> got = resultVector(std::move(r));
    EXPECT_EQ(got ? "" : got.error().text, c.error);
    if (got) {
      EXPECT_EQ(got->raw(), raw);
    }
    EXPECT_EQ(result->count("get_Services"), c.status == 0 ? 1 : 0);  // the vector is not read on failure
    EXPECT_EQ(result->count("destroyed"), 1);                         // the result reference is consumed
  }
  EXPECT_EQ(resultVector(comRef()).error().text, "пустой GATT result");
}

TEST_F(Gatt, ReadBuffer) {
  struct {
    const char* name;
    size_t size;
    bufferPlan plan;
    std::string error;
    int byteReads;
  } cases[] = {
      {"empty", 0, {}, "", 0},
      {"20 bytes", 20, {}, "", 1},
      {"largest", 65536, {}, "", 1},
      {"too long", 65536, {.length = 65537}, "недопустимая длина BLE buffer", 0},
      {"length unreadable", 4, {.lengthResult = hresult::fail}, "WinRT slot 7: HRESULT 0x80004005", 0},
      {"no byte access", 4, {.noByteAccess = true}, "WinRT slot 0: HRESULT 0x80004002 (E_NOINTERFACE)", 0},
      {"byte access fails",
       4,
       {.byteAccessResult = hresult::fail},
       "IBufferByteAccess: WinRT slot 3: HRESULT 0x80004005",
       1},
      {"null bytes", 4, {.nullBytes = true}, "IBufferByteAccess: <nil>", 1},
  };
  for (auto& c : cases) {
    std::vector<uint8_t> bytes(c.size);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
    std::shared_ptr<sim::probe> calls;
    comRef b = sim::fakeBuffer(bytes, c.plan, &calls);
    Result<std::vector<uint8_t>> r = readBuffer(b.get());
    EXPECT_EQ(r ? "" : r.error().text, c.error) << c.name;
    if (r) {
      EXPECT_EQ(*r, bytes) << c.name;
    }
    EXPECT_EQ(calls->count("Buffer"), c.byteReads) << c.name;
    EXPECT_EQ(sim::fake::from(b.raw())->refs(), 1u) << c.name;  // the caller keeps its reference, no other
  }
}

TEST_F(Gatt, MakeBuffer) {
  for (size_t n : {size_t(20), size_t(0)}) {
    comRef f = sim::fakeBufferFactory();
    std::vector<uint8_t> data(n, 0xA5);
    Result<comRef> b = makeBuffer(f.get(), data);
    ASSERT_TRUE(b) << n;
    auto contents = sim::inspectBuffer(b->get());
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->capacity, n);
    EXPECT_EQ(contents->length, n);
    EXPECT_EQ(contents->bytes, data);
    EXPECT_EQ(sim::fake::from(b->raw())->refs(), 1u);
  }
}

TEST_F(Gatt, MakeBufferFailuresLeaveNothing) {
  struct {
    sim::bufferFactoryPlan plan;
    std::string error;
  } cases[] = {
      {{.createResult = hresult::outOfMemory}, "WinRT slot 6: HRESULT 0x8007000E"},
      {{.buffers = {.noByteAccess = true}}, "WinRT slot 0: HRESULT 0x80004002 (E_NOINTERFACE)"},
      {{.buffers = {.nullBytes = true}}, "IBufferByteAccess: <nil>"},
      {{.buffers = {.putLengthResult = hresult::fail}}, "WinRT slot 8: HRESULT 0x80004005"},
  };
  for (auto& c : cases) {
    comRef f = sim::fakeBufferFactory(c.plan);
    uint8_t data[3] = {1, 2, 3};
    Result<comRef> b = makeBuffer(f.get(), data);
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error().text, c.error);
    EXPECT_EQ(sim::ledgerCount(sim::kind::object), 1);  // only the factory is alive
  }
}

// A GattWriteResult as the writes of TX and the CCCD answer: the status decides, the ATT error
// byte is named where Windows gives it, and a byte that cannot be read never hides the status.
TEST_F(Gatt, WriteResult) {
  namespace GS = abi::GattCommunicationStatus;
  struct {
    const char* name;
    sim::writeResultPlan plan;
    std::string error;
  } cases[] = {
      {"success", {.status = GS::Success}, ""},
      {"refused with its byte",
       {.status = GS::ProtocolError, .protocolError = 0x0F},
       "GATT: ошибка протокола (ProtocolError, 0x0F Insufficient Encryption)"},
      {"refused without a byte", {.status = GS::AccessDenied}, "GATT: доступ запрещен (AccessDenied)"},
      {"unreachable", {.status = GS::Unreachable}, "GATT: устройство недоступно (Unreachable)"},
      {"status unreadable",
       {.status = GS::ProtocolError, .statusResult = hresult::fail},
       "WinRT slot 6: HRESULT 0x80004005"},
      {"byte getter fails",
       {.status = GS::ProtocolError, .protocolError = 0x05, .protocolErrorResult = hresult::fail},
       "GATT: ошибка протокола (ProtocolError)"},
      {"byte unreadable",
       {.status = GS::ProtocolError, .protocolError = 0x05, .valueResult = hresult::fail},
       "GATT: ошибка протокола (ProtocolError)"},
  };
  for (auto& c : cases) {
    comRef r = sim::fakeWriteResult(c.plan);
    std::shared_ptr<sim::probe> calls = sim::fake::from(r.raw())->calls();
    Status s = writeResultErr(std::move(r));
    EXPECT_EQ(s ? "" : s.error().text, c.error) << c.name;
    EXPECT_EQ(calls->count("destroyed"), 1) << c.name;  // the result, and its byte, are released
    EXPECT_EQ(sim::ledgerCount(sim::kind::object), 0) << c.name;
  }
  EXPECT_EQ(writeResultErr(comRef()).error().text, "пустой GATT result");
}

TEST_F(Gatt, BufferFromTheActivationFactory) {
  Status s = withRT([]() -> Status {
    Result<comRef> f = factory("Windows.Storage.Streams.Buffer", iid::IBufferFactory);
    if (!f) return std::unexpected(f.error());
    uint8_t frame[] = {0x01, 0x02, 0xFE};
    Result<comRef> b = makeBuffer(f->get(), frame);
    if (!b) return std::unexpected(b.error());
    Result<std::vector<uint8_t>> back = readBuffer(b->get());
    EXPECT_EQ(back.value(), std::vector<uint8_t>(frame, frame + 3));
    return ok();
  });
  EXPECT_TRUE(s) << s.error().text;
}

}  // namespace
}  // namespace tavo
