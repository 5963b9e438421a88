// The GATT link's side of an update: runOTA drives a bleConn whose TX characteristic and session
// are simulated, and whatever the module notifies after each write comes from the fuzz input:
// payloads of any length, buffers that lie about their length or refuse byte access, handler
// errors, extra and missing notifications, failed writes and ATT MTUs of any value. Nothing may
// crash, the flash-touched result must match the frames written, and no platform object may be
// left behind.

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "base/format.h"
#include "ble/link.h"
#include "check.h"
#include "ota/frames.h"
#include "ota/update.h"
#include "sim/rt/env.h"
#include "sim/rt/fake.h"
#include "sim/rt/fakes.h"
#include "sim/rt/ledger.h"
#include "winrt/buffer.h"
#include "winrt/iid.h"
#include "winrt/slots.h"

namespace {
using namespace tavo;
using namespace tavo::sim;

struct world {
  FuzzedDataProvider& in;
  std::shared_ptr<notifyInbox> inbox;
  std::vector<std::vector<uint8_t>> written;
  int writes = 0;
};

// The handler's work for one notification, as the platform would deliver it.
void deliver(world& w) {
  const int kind = w.in.ConsumeIntegralInRange<int>(0, 9);
  std::vector<uint8_t> bytes = w.in.ConsumeBytes<uint8_t>(w.in.ConsumeIntegralInRange<size_t>(0, 16));
  bufferPlan plan;
  switch (kind) {
    case 0: return w.inbox->putError(makeError("пустой буфер NOTIFY"));
    case 1: plan.length = w.in.ConsumeIntegral<uint32_t>() % 70000; break;
    case 2: plan.lengthResult = HRESULT(0x80004005); break;
    case 3: plan.noByteAccess = true; break;
    case 4: plan.nullBytes = true; break;
    default: break;
  }
  if (plan.length && *plan.length > bytes.size() && *plan.length <= 65536) plan.length = uint32_t(bytes.size());
  comRef value = fakeBuffer(std::move(bytes), plan);
  Result<std::vector<uint8_t>> b = readBuffer(value.get());
  if (!b) return w.inbox->putError(b.error());
  w.inbox->putPayload(std::move(*b));
}

struct fakeTX : fake {
  explicit fakeTX(world& w) : fake("Windows.Devices.Bluetooth.GenericAttributeProfile.GattCharacteristic"), w(w) {
    static const vtable<itf::IGattCharacteristic> table{{slot::IGattCharacteristic::WriteValueWithOptionAsync, &write}};
    implement(iid::IGattCharacteristic, table);
  }
  static HRESULT TAVO_STDCALL write(void* self, void* buffer, int32_t option, void** op) {
    auto& t = fake::self<fakeTX>(self);
    world& w = t.w;
    FUZZ_CHECK(option == abi::GattWriteOption::WriteWithoutResponse);
    auto contents = inspectBuffer(com{buffer});
    FUZZ_CHECK(contents && contents->length == contents->capacity);
    w.written.push_back(contents->bytes);
    ++w.writes;
    if (w.in.remaining_bytes() == 0) {
      w.inbox->putPayload({0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00});
      *op = fakeAsync32({}, 0).detach().p;
      return 0;
    }
    switch (w.in.ConsumeIntegralInRange<int>(0, 15)) {
      case 0: return HRESULT(0x8000000E);  // the call itself fails
      case 1:
        *op = fakeAsync32({.status = abi::AsyncStatus::Error, .errorCode = HRESULT(0x80000013)}, 0).detach().p;
        return 0;
      case 2:
        *op = fakeAsync32({}, w.in.ConsumeIntegralInRange<int32_t>(1, 4)).detach().p;  // Unreachable and worse
        return 0;
      case 3:
        *op = fakeAsync32({.delay = neverCompletes}, 0).detach().p;  // the write hangs
        return 0;
      default: break;
    }
    const int n = w.in.ConsumeIntegralInRange<int>(0, 3);
    for (int i = 0; i < n; ++i) deliver(w);
    *op = fakeAsync32({}, 0).detach().p;
    return 0;
  }
  world& w;
};

struct fakeSession : fake {
  explicit fakeSession(world& w) : fake("Windows.Devices.Bluetooth.GenericAttributeProfile.GattSession"), w(w) {
    static const vtable<itf::IGattSession> table{{slot::IGattSession::get_MaxPduSize, &mtu}};
    implement(iid::IGattSession, table);
  }
  static HRESULT TAVO_STDCALL mtu(void* self, uint16_t* out) {
    world& w = fake::self<fakeSession>(self).w;
    *out = 247;
    if (w.in.remaining_bytes() == 0) return 0;
    switch (w.in.ConsumeIntegralInRange<int>(0, 7)) {
      case 0: return HRESULT(0x80070490);
      case 1: *out = w.in.ConsumeIntegral<uint16_t>(); break;
      case 2: *out = w.in.ConsumeIntegralInRange<uint16_t>(0, 24); break;
      default: break;
    }
    return 0;
  }
  world& w;
};

uint32_t le32(const std::vector<uint8_t>& f, size_t at) {
  return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  simEnv env(simEnv::noClock);
  ManualClock clk;
  ScopedClock useClock(clk);
  const TimePoint start = clk.now();

  std::vector<uint8_t> image(in.ConsumeIntegralInRange<size_t>(1, 3000));
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 13 + 5);
  world w{in, nullptr, {}, 0};
  int requests = 0;
  otaResult r;
  {
    bleParts parts;
    w.inbox = parts.inbox;
    parts.tx = makeFake<fakeTX>(iid::IGattCharacteristic, w);
    parts.session = makeFake<fakeSession>(iid::IGattSession, w);
    parts.bufFactory = fakeBufferFactory();
    const LogSink log = [](const std::string& line) { FUZZ_CHECK(!line.empty()); };
    bleConn c(std::move(parts), in.ConsumeBool(), log);
    r = runOTA(c, image, {log, nullptr, [](Duration d) { tavo::clock().sleepFor(d); }, [&] { return ok(); }});
    (void)requests;
  }
  w.inbox.reset();

  bool erased = false;
  for (const auto& f : w.written) {
    FUZZ_CHECK(!f.empty());
    if (f[0] == opPageErase) erased = true;
    if (f[0] == opWriteData) FUZZ_CHECK(erased && f.size() <= 9 + 235 && size_t(f[7] | f[8] << 8) + 9 == f.size());
    if (f[0] == opReboot) FUZZ_CHECK(&f == &w.written.back() && le32(f, 3) == image.size());
  }
  FUZZ_CHECK(r.flashTouched == erased);
  if (!r.status) FUZZ_CHECK(!r.status.error().text.empty());
  else FUZZ_CHECK(!w.written.empty() && w.written.back()[0] == opReboot);

  // Every frame waits at most its own limit (plus one poll) and the pauses between frames.
  const Duration elapsed = clk.now() - start;
  FUZZ_CHECK(elapsed <= w.writes * Duration(2 * 10s + 10ms) + Duration(1s));
  FUZZ_CHECK(ledgerReport().empty());
  return 0;
}
