// Windows 11's connection-parameter objects: what the link runs at and on which PHY, the
// preferred-parameter presets, and the request that holds a preset in force until it is closed.

#include "base/format.h"
#include "sim/ble/state.h"
#include "sim/rt/runtime.h"
#include "winrt/iid.h"

namespace tavo::sim {
namespace {

namespace RS = abi::BluetoothLEPreferredConnectionParametersRequestStatus;
constexpr const char* bluetooth = "Windows.Devices.Bluetooth.";
std::string bluetoothClass(const char* name) { return std::string(bluetooth) + name; }

uint16_t intervalUnits(Duration d) { return uint16_t(d / 1250us); }
uint16_t timeoutUnits(Duration d) { return uint16_t(d / 10ms); }

struct fakeConnectionParameters : fake {
  explicit fakeConnectionParameters(linkParameters p) : fake(bluetoothClass("BluetoothLEConnectionParameters")), at(p) {
    implement(iid::IBluetoothLEConnectionParameters, table);
  }
  static const linkParameters& of(void* self) { return fake::self<fakeConnectionParameters>(self).at; }
  static HRESULT TAVO_STDCALL timeout(void* self, uint16_t* out) {
    *out = timeoutUnits(of(self).timeout);
    return 0;
  }
  static HRESULT TAVO_STDCALL latency(void* self, uint16_t* out) {
    *out = of(self).latency;
    return 0;
  }
  static HRESULT TAVO_STDCALL interval(void* self, uint16_t* out) {
    *out = intervalUnits(of(self).interval);
    return 0;
  }
  static inline const vtable<itf::IBluetoothLEConnectionParameters> table{
      {slot::IBluetoothLEConnectionParameters::get_LinkTimeout, &timeout},
      {slot::IBluetoothLEConnectionParameters::get_ConnectionLatency, &latency},
      {slot::IBluetoothLEConnectionParameters::get_ConnectionInterval, &interval}};
  linkParameters at;
};

struct fakePhyInfo : fake {
  explicit fakePhyInfo(int p) : fake(bluetoothClass("BluetoothLEConnectionPhyInfo")), phy(p) {
    implement(iid::IBluetoothLEConnectionPhyInfo, table);
  }
  template <int P>
  static HRESULT TAVO_STDCALL is(void* self, uint8_t* out) {
    *out = fake::self<fakePhyInfo>(self).phy == P;
    return 0;
  }
  static inline const vtable<itf::IBluetoothLEConnectionPhyInfo> table{
      {slot::IBluetoothLEConnectionPhyInfo::get_IsUncoded1MPhy, &is<1>},
      {slot::IBluetoothLEConnectionPhyInfo::get_IsUncoded2MPhy, &is<2>},
      {slot::IBluetoothLEConnectionPhyInfo::get_IsCodedPhy, &is<3>}};
  int phy;
};

struct fakeConnectionPhy : fake {
  explicit fakeConnectionPhy(int p) : fake(bluetoothClass("BluetoothLEConnectionPhy")), phy(p) {
    implement(iid::IBluetoothLEConnectionPhy, table);
  }
  static HRESULT TAVO_STDCALL info(void* self, void** out) {
    *out =
        makeFake<fakePhyInfo>(iid::IBluetoothLEConnectionPhyInfo, fake::self<fakeConnectionPhy>(self).phy).detach().p;
    return 0;
  }
  static inline const vtable<itf::IBluetoothLEConnectionPhy> table{
      {slot::IBluetoothLEConnectionPhy::get_TransmitInfo, &info},
      {slot::IBluetoothLEConnectionPhy::get_ReceiveInfo, &info}};
  int phy;
};

// A preset of BluetoothLEPreferredConnectionParameters. Windows publishes no values for them;
// these are the simulation's (a link asked for a preset ends where the scanner's plan says).
enum class preset { balanced, throughput, power };

struct fakePreferred : fake {
  explicit fakePreferred(preset k) : fake(bluetoothClass("BluetoothLEPreferredConnectionParameters")), kind(k) {
    implement(iid::IBluetoothLEPreferredConnectionParameters, table);
  }
  struct values {
    uint16_t timeout, latency, minInterval, maxInterval;
  };
  values v() const {
    switch (kind) {
      case preset::throughput: return {200, 0, 6, 12};  // 2 s, 7.5..15 ms
      case preset::power: return {600, 4, 72, 96};      // 6 s, 90..120 ms
      default: return {500, 0, 24, 48};                 // 5 s, 30..60 ms
    }
  }
  template <uint16_t values::*F>
  static HRESULT TAVO_STDCALL get(void* self, uint16_t* out) {
    *out = fake::self<fakePreferred>(self).v().*F;
    return 0;
  }
  static inline const vtable<itf::IBluetoothLEPreferredConnectionParameters> table{
      {slot::IBluetoothLEPreferredConnectionParameters::get_LinkTimeout, &get<&values::timeout>},
      {slot::IBluetoothLEPreferredConnectionParameters::get_ConnectionLatency, &get<&values::latency>},
      {slot::IBluetoothLEPreferredConnectionParameters::get_MinConnectionInterval, &get<&values::minInterval>},
      {slot::IBluetoothLEPreferredConnectionParameters::get_MaxConnectionInterval, &get<&values::maxInterval>}};
  preset kind;
};

struct fakePreferredStatics : fake {
  fakePreferredStatics() : fake(bluetoothClass("BluetoothLEPreferredConnectionParameters")) {
    implement(iid::IBluetoothLEPreferredConnectionParametersStatics, table);
  }
  template <preset K>
  static HRESULT TAVO_STDCALL get(void*, void** out) {
    *out = makeFake<fakePreferred>(iid::IBluetoothLEPreferredConnectionParameters, K).detach().p;
    return 0;
  }
  static inline const vtable<itf::IBluetoothLEPreferredConnectionParametersStatics> table{
      {slot::IBluetoothLEPreferredConnectionParametersStatics::get_Balanced, &get<preset::balanced>},
      {slot::IBluetoothLEPreferredConnectionParametersStatics::get_ThroughputOptimized, &get<preset::throughput>},
      {slot::IBluetoothLEPreferredConnectionParametersStatics::get_PowerOptimized, &get<preset::power>}};
};

// Holds its preset in force on the link until Close; without Close the program lost track of it.
struct fakeRequest : fake {
  fakeRequest(std::shared_ptr<worldState> w, std::shared_ptr<peripheral> p, int32_t s, bool inForce)
      : fake(bluetoothClass("BluetoothLEPreferredConnectionParametersRequest")),
        world(std::move(w)),
        dev(std::move(p)),
        status(s),
        effective(inForce) {
    implement(iid::IBluetoothLEPreferredConnectionParametersRequest, table);
    implementClosable();
  }
  ~fakeRequest() override {
    if (!closed) world->misuse("preferred-parameters request released without Close");
  }
  static HRESULT TAVO_STDCALL getStatus(void* self, int32_t* out) {
    *out = fake::self<fakeRequest>(self).status;
    return 0;
  }
  void onClose() override {
    world->note("BluetoothLEPreferredConnectionParametersRequest Close");
    if (closed) return;
    closed = true;
    if (effective) changeLink(world, dev, ownParameters(dev->plan));
  }
  static inline const vtable<itf::IBluetoothLEPreferredConnectionParametersRequest> table{
      {slot::IBluetoothLEPreferredConnectionParametersRequest::get_Status, &getStatus}};
  std::shared_ptr<worldState> world;
  std::shared_ptr<peripheral> dev;
  int32_t status;
  bool effective;
  bool closed = false;
};

}  // namespace

comRef makeConnectionParameters(linkParameters p) {
  return makeFake<fakeConnectionParameters>(iid::IBluetoothLEConnectionParameters, p);
}

comRef makeConnectionPhy(int phy) { return makeFake<fakeConnectionPhy>(iid::IBluetoothLEConnectionPhy, phy); }

HRESULT preferredStatics(const guid& iid, void** out) { return handOut(new fakePreferredStatics(), iid, out); }

HRESULT requestPreferred(const std::shared_ptr<worldState>& w, const std::shared_ptr<peripheral>& p, void* params,
                         void** out) {
  if (!out) return hresult::pointer;
  *out = nullptr;
  auto* preferred = params ? dynamic_cast<fakePreferred*>(fake::from(params)) : nullptr;
  if (!preferred) return hresult::invalidArg;
  const preferredPlan plan = p->plan.preferred;
  const char* names[] = {"Balanced", "ThroughputOptimized", "PowerOptimized"};
  w->note(fmt("RequestPreferredConnectionParameters %s", names[int(preferred->kind)]));
  if (plan.callResult < 0) return plan.callResult;
  // Only the throughput preset changes the scanner's link: the others are what it runs at anyway.
  const bool effective = plan.status == RS::Success && plan.peripheralAccepts && preferred->kind == preset::throughput;
  if (effective) changeLink(w, p, plan.throughput);
  *out = makeFake<fakeRequest>(iid::IBluetoothLEPreferredConnectionParametersRequest, w, p, plan.status, effective)
             .detach()
             .p;
  return 0;
}

}  // namespace tavo::sim
