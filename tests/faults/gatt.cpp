#include "faults/gatt.h"

#include <map>
#include <utility>

#include "sim/rt/clock.h"
#include "sim/rt/fake.h"
#include "sim/rt/fakes.h"
#include "winrt/buffer.h"
#include "winrt/iid.h"
#include "winrt/slots.h"

namespace tavo::faults {
namespace {
using namespace tavo::sim;

struct linkState {
  linkState(scannerModule& m, gattScript s, std::shared_ptr<gattCounts> c, std::shared_ptr<notifyInbox> i)
      : module(m), script(std::move(s)), counts(std::move(c)), inbox(std::move(i)) {}
  scannerModule& module;
  gattScript script;
  std::shared_ptr<gattCounts> counts;
  std::shared_ptr<notifyInbox> inbox;
  std::mutex mu;
  std::map<uint8_t, int> seen;
};

// Runs fn on the simulated platform thread after d, or at once on a clock without one.
void later(Duration d, std::function<void()> fn) {
  if (auto* sim = dynamic_cast<simClock*>(&clock())) return sim->after(d, std::move(fn));
  fn();
}

struct fakeArgs : fake {
  fakeArgs(std::vector<uint8_t> b, gattFault f)
      : fake("Windows.Devices.Bluetooth.GenericAttributeProfile.GattValueChangedEventArgs"), bytes(std::move(b)), f(f) {
    static const vtable<itf::IGattValueChangedEventArgs> table{
        {slot::IGattValueChangedEventArgs::get_CharacteristicValue, &value}};
    implement(iid::IGattValueChangedEventArgs, table);
  }
  static HRESULT TAVO_STDCALL value(void* self, void** out) {
    auto& a = fake::self<fakeArgs>(self);
    *out = nullptr;
    bufferPlan plan;
    switch (a.f.notify) {
      case notifyFault::valueFails: return a.f.hresult;
      case notifyFault::nullValue: return 0;
      case notifyFault::lengthLies: plan.length = uint32_t(a.f.value); break;
      case notifyFault::noByteAccess: plan.noByteAccess = true; break;
      default: break;
    }
    *out = fakeBuffer(a.bytes, plan).detach().p;
    return 0;
  }
  std::vector<uint8_t> bytes;
  gattFault f;
};

// What the program's ValueChanged handler does with one event.
void onValueChanged(notifyInbox& inbox, com args) {
  Result<comRef> value = args.getRef(slot::IGattValueChangedEventArgs::get_CharacteristicValue);
  if (!value) return inbox.putError(value.error());
  if (!*value) return inbox.putError(makeError("пустой буфер NOTIFY"));
  Result<std::vector<uint8_t>> b = readBuffer(value->get());
  if (!b) return inbox.putError(b.error());
  inbox.putPayload(std::move(*b));
}

void notify(const std::shared_ptr<notifyInbox>& inbox, std::vector<uint8_t> bytes, gattFault f) {
  comRef args = makeFake<fakeArgs>(iid::IGattValueChangedEventArgs, std::move(bytes), f);
  onValueChanged(*inbox, args.get());
}

struct fakeTX : fake {
  explicit fakeTX(std::shared_ptr<linkState> s)
      : fake("Windows.Devices.Bluetooth.GenericAttributeProfile.GattCharacteristic"), st(std::move(s)) {
    static const vtable<itf::IGattCharacteristic> table{{slot::IGattCharacteristic::WriteValueWithOptionAsync, &write}};
    implement(iid::IGattCharacteristic, table);
  }

  static HRESULT TAVO_STDCALL write(void* self, void* buffer, int32_t option, void** op) {
    auto& st = *fake::self<fakeTX>(self).st;
    *op = nullptr;
    if (option != abi::GattWriteOption::WriteWithoutResponse) return HRESULT(0x80070057);
    auto contents = inspectBuffer(com(buffer));
    if (!contents || contents->bytes.empty()) return HRESULT(0x80070057);
    const std::vector<uint8_t>& frame = contents->bytes;
    gattFault f;
    {
      std::lock_guard lk(st.mu);
      const int nth = st.seen[frame[0]]++;
      for (const auto& g : st.script.faults) {
        if (g.command && *g.command != frame[0]) continue;
        if (g.nth && *g.nth != nth) continue;
        f = g;
        break;
      }
    }
    {
      std::lock_guard lk(st.counts->mu);
      ++st.counts->writes;
    }
    switch (f.write) {
      case writeFault::callFails: return f.hresult;
      case writeFault::noOperation: return 0;
      case writeFault::asyncError:
        *op = fakeAsync32({.status = abi::AsyncStatus::Error, .errorCode = f.hresult}, 0).detach().p;
        return 0;
      case writeFault::oddStatus: *op = fakeAsync32({.status = int32_t(f.value)}, 0).detach().p; return 0;
      case writeFault::hangs: *op = fakeAsync32({.delay = neverCompletes}, 0).detach().p; return 0;
      case writeFault::gattStatus: *op = fakeAsync32({}, int32_t(f.value)).detach().p; return 0;
      case writeFault::lost: *op = fakeAsync32({}, 0).detach().p; return 0;
      case writeFault::noAsyncInfo: *op = fakeAsync32({.noAsyncInfo = true}, 0).detach().p; return 0;
      case writeFault::statusFails: *op = fakeAsync32({.statusResult = f.hresult}, 0).detach().p; return 0;
      case writeFault::resultsFail: *op = fakeAsync32({.resultsResult = f.hresult}, 0).detach().p; return 0;
      case writeFault::none: break;
    }
    for (auto& n : st.module.onWrite(frame)) {
      if (f.notify == notifyFault::flood) {
        later(n.delay + f.extraAfter, [inbox = st.inbox, bytes = n.bytes, copies = f.value] {
          for (int64_t i = 0; i < copies; ++i) notify(inbox, bytes, {});
        });
        f = {};
      }
      later(n.delay, [inbox = st.inbox, bytes = std::move(n.bytes), f] { notify(inbox, bytes, f); });
    }
    *op = fakeAsync32({}, 0).detach().p;
    return 0;
  }
  std::shared_ptr<linkState> st;
};

struct fakeSession : fake {
  explicit fakeSession(std::shared_ptr<linkState> s)
      : fake("Windows.Devices.Bluetooth.GenericAttributeProfile.GattSession"), st(std::move(s)) {
    static const vtable<itf::IGattSession> table{{slot::IGattSession::put_MaintainConnection, &maintain},
                                                 {slot::IGattSession::get_MaxPduSize, &maxPdu}};
    implement(iid::IGattSession, table);
    implementClosable();
  }
  static HRESULT TAVO_STDCALL maintain(void*, uint8_t) { return 0; }
  static HRESULT TAVO_STDCALL maxPdu(void* self, uint16_t* out) {
    auto& st = *fake::self<fakeSession>(self).st;
    mtuStep step;
    {
      std::lock_guard lk(st.counts->mu);
      const auto& m = st.script.mtu;
      if (!m.empty()) step = m[std::min<size_t>(size_t(st.counts->mtuReads), m.size() - 1)];
      ++st.counts->mtuReads;
    }
    if (step.hang == Duration::max())
      clock().sleepUntil(kNever);
    else if (step.hang > Duration{})
      clock().sleepFor(step.hang);
    if (step.fails < 0) return step.fails;
    *out = step.mtu;
    return 0;
  }
  void onClose() override {
    std::lock_guard lk(st->counts->mu);
    ++st->counts->sessionCloses;
  }
  std::shared_ptr<linkState> st;
};

struct fakeDevice : fake {
  explicit fakeDevice(std::shared_ptr<gattCounts> c)
      : fake("Windows.Devices.Bluetooth.BluetoothLEDevice"), counts(std::move(c)) {
    static const vtable<itf::IInspectable> table;
    implement(iid::IInspectable, table);
    implementClosable();
  }
  void onClose() override {
    std::lock_guard lk(counts->mu);
    ++counts->deviceCloses;
  }
  std::shared_ptr<gattCounts> counts;
};

}  // namespace

std::unique_ptr<bleConn> simulatedLink(scannerModule& module, gattScript script, std::shared_ptr<gattCounts> counts,
                                       const LogSink& log, bool debug) {
  auto c = std::make_unique<bleConn>();
  auto st = std::make_shared<linkState>(module, std::move(script), counts, c->inbox);
  c->dev = makeFake<fakeDevice>(iid::IInspectable, counts);
  c->session = makeFake<fakeSession>(iid::IGattSession, st);
  c->tx = makeFake<fakeTX>(iid::IGattCharacteristic, st);
  c->bufFactory = fakeBufferFactory();
  c->debug = debug;
  c->log = log;
  return c;
}

}  // namespace tavo::faults
