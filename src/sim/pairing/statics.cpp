// The DeviceInformation statics (snapshots, endpoints by ID, watchers) and the Bluetooth
// device selectors.

#include <algorithm>

#include "base/text.h"
#include "sim/pairing/devices.h"
#include "sim/pairing/state.h"
#include "sim/rt/fakes.h"
#include "sim/rt/runtime.h"
#include "winrt/iid.h"
#include "winrt/slots.h"

namespace tavo::sim {
namespace {

std::string selectorText(const std::string& transport, bool paired) {
  const char* proto =
      transport == "BLE" ? "bb7bb05e-5972-42b5-94fc-76eaa7084d49" : "e0cbf06c-cd8b-4647-bb8a-263b43f0f974";
  return std::string("System.Devices.Aep.ProtocolId:=\"{") + proto +
         "}\" AND System.Devices.Aep.IsPaired:=System.StructuredQueryType.Boolean#" + (paired ? "True" : "False");
}

}  // namespace

HRESULT pairingSelector(pcState& pc, const std::string& transport, bool paired, HSTRING* out) {
  if (!out) return hresult::pointer;
  *out = nullptr;
  snapshotScript script;
  {
    std::lock_guard lk(pc.mu);
    script = transport == "BLE" ? pc.sc.bleSnapshot : pc.sc.classicSnapshot;
  }
  if (script.selectorError < 0) return script.selectorError;
  if (!script.selectorEmpty) *out = makeHString(selectorText(transport, paired));
  return 0;
}

namespace {

asyncPlan failedPlan(Duration delay, HRESULT code) {
  asyncPlan p;
  p.delay = delay;
  p.status = abi::AsyncStatus::Error;
  p.errorCode = code;
  return p;
}

struct fakeStatics : fake {
  explicit fakeStatics(pcPtr p) : fake("Windows.Devices.Enumeration.DeviceInformation"), pc(std::move(p)) {
    namespace S = slot::IDeviceInformationStatics2;
    static const vtable<itf::IDeviceInformationStatics> s1{
        {slot::IDeviceInformationStatics::CreateFromIdAsync, &createFromId},
        {slot::IDeviceInformationStatics::FindAllAsyncAqsFilter, &findAllAqs}};
    static const vtable<itf::IDeviceInformationStatics2> s2{
        {S::CreateFromIdAsyncWithKindAndAdditionalProperties, &createFromIdKind},
        {S::FindAllAsyncWithKindAqsFilterAndAdditionalProperties, &findAllKind},
        {S::CreateWatcherWithKindAqsFilterAndAdditionalProperties, &createWatcherKind}};
    implement(iid::IDeviceInformationStatics, s1);
    implement(iid::IDeviceInformationStatics2, s2);
  }
  static fakeStatics& of(void* s) { return fake::self<fakeStatics>(s); }

  comRef open(const std::string& id, bool aep) {
    pc->note((aep ? "CreateFromIdAsync(AEP) " : "CreateFromIdAsync ") + id);
    auto opened = pc->open(id);
    if (!opened) return fakeAsync(failedPlan(50ms, notFound), comRef());
    const simDevice& d = opened->first;
    const Duration delay = d.openDelay == never ? neverCompletes : d.openDelay;
    HRESULT err = aep ? d.openAEPError : d.openError;
    if (err < 0) return fakeAsync(failedPlan(delay, err), comRef());
    asyncPlan plan;
    plan.delay = delay;
    return fakeAsync(plan, newDeviceInformation(pc, d.id, opened->second));
  }
  static HRESULT TAVO_STDCALL createFromId(void* s, HSTRING id, void** out) {
    *out = of(s).open(toUtf8(hstringText(id)), false).detach().p;
    return 0;
  }
  static HRESULT TAVO_STDCALL createFromIdKind(void* s, HSTRING id, void*, int32_t, void** out) {
    *out = of(s).open(toUtf8(hstringText(id)), true).detach().p;
    return 0;
  }

  comRef findAll(std::u16string_view aqs, bool aep) {
    const std::string transport = filterTransport(aqs);
    pc->note((aep ? "FindAllAsync(AEP) " : "FindAllAsync(AQS) ") + transport);
    const std::string text = toUtf8(aqs);
    const bool pairedOnly = text.find("IsPaired:=System.StructuredQueryType.Boolean#True") != std::string::npos;
    std::vector<std::string> listed;
    snapshotScript script;
    {
      std::lock_guard lk(pc->mu);
      script = transport == "BLE" ? pc->sc.bleSnapshot : pc->sc.classicSnapshot;
      for (const simDevice& d : pc->sc.devices) {
        if (d.transport != transport) continue;
        if (d.paired ? d.inSnapshot : (!pairedOnly || d.staleInSnapshot)) listed.push_back(d.id);
      }
    }
    std::vector<comRef> items;  // made outside the lock: a DeviceInformation reads its device
    for (const std::string& id : listed) items.push_back(newDeviceInformation(pc, id, id));
    HRESULT err = aep ? script.aepError : script.aqsError;
    if (err < 0) return fakeAsync(failedPlan(script.delay, err), comRef());
    asyncPlan plan;
    plan.delay = script.delay;
    if (aep && script.aepNothing) return fakeAsync(plan, comRef());
    for (uint32_t at : script.nullItems) items.insert(items.begin() + std::min<size_t>(at, items.size()), comRef());
    vectorPlan vp;
    vp.failingItems = script.failingItems;
    vp.sizeResult = script.sizeResult;
    return fakeAsync(plan, fakeVectorView(std::move(items), vp));
  }
  static HRESULT TAVO_STDCALL findAllAqs(void* s, HSTRING aqs, void** out) {
    *out = of(s).findAll(hstringText(aqs), false).detach().p;
    return 0;
  }
  static HRESULT TAVO_STDCALL findAllKind(void* s, HSTRING aqs, void*, int32_t, void** out) {
    *out = of(s).findAll(hstringText(aqs), true).detach().p;
    return 0;
  }
  static HRESULT TAVO_STDCALL createWatcherKind(void* s, HSTRING aqs, void*, int32_t, void** out) {
    auto& f = of(s);
    const std::string transport = filterTransport(hstringText(aqs));
    f.pc->note("CreateWatcher " + transport);
    HRESULT err;
    {
      std::lock_guard lk(f.pc->mu);
      err = (transport == "BLE" ? f.pc->sc.bleWatcher : f.pc->sc.classicWatcher).createError;
    }
    if (err < 0) return err;
    *out = newWatcher(f.pc, transport).detach().p;
    return 0;
  }

  pcPtr pc;
};

struct fakeSelectors : fake {
  fakeSelectors(pcPtr p, bool l)
      : fake(l ? "Windows.Devices.Bluetooth.BluetoothLEDevice" : "Windows.Devices.Bluetooth.BluetoothDevice"),
        pc(std::move(p)),
        le(l) {
    static const vtable<itf::IBluetoothDeviceStatics2> classic{
        {slot::IBluetoothDeviceStatics2::GetDeviceSelectorFromPairingState, &fromPairingState}};
    static const vtable<itf::IBluetoothLEDeviceStatics2> low{
        {slot::IBluetoothLEDeviceStatics2::GetDeviceSelectorFromPairingState, &fromPairingState}};
    if (le) implement(iid::IBluetoothLEDeviceStatics2, low);
    else implement(iid::IBluetoothDeviceStatics2, classic);
  }
  static HRESULT TAVO_STDCALL fromPairingState(void* s, uint8_t paired, HSTRING* out) {
    auto& f = fake::self<fakeSelectors>(s);
    return pairingSelector(*f.pc, f.le ? "BLE" : "Classic", paired != 0, out);
  }
  pcPtr pc;
  bool le;
};

}  // namespace

comRef newDeviceInformationStatics(pcPtr pc) {
  return makeFake<fakeStatics>(iid::IDeviceInformationStatics, std::move(pc));
}
comRef newSelectorStatics(pcPtr pc, bool le) {
  return makeFake<fakeSelectors>(le ? iid::IBluetoothLEDeviceStatics2 : iid::IBluetoothDeviceStatics2, std::move(pc),
                                 le);
}

}  // namespace tavo::sim
