// DeviceInformation, DeviceInformationUpdate, DeviceInformationPairing and the pairing results.

#include <algorithm>

#include "base/text.h"
#include "sim/pairing/state.h"
#include "sim/rt/fakes.h"
#include "sim/rt/runtime.h"
#include "winrt/iid.h"
#include "winrt/slots.h"

namespace tavo::sim {

std::string reportedID(const simDevice& d) { return d.answersAs.empty() ? d.id : d.answersAs; }

std::optional<std::pair<simDevice, std::string>> pcState::open(const std::string& id) {
  std::lock_guard lk(mu);
  simDevice* d = find(id);
  if (!d) return std::nullopt;
  const size_t n = opens[d->id]++;
  std::string reported;
  if (!d->openIDs.empty()) reported = d->openIDs[std::min(n, d->openIDs.size() - 1)];
  if (reported.empty()) reported = reportedID(*d);
  return std::pair{*d, std::move(reported)};
}

namespace {

struct fakeDeviceInformation : fake {
  fakeDeviceInformation(pcPtr p, std::string k, std::string r)
      : fake("Windows.Devices.Enumeration.DeviceInformation"),
        pc(std::move(p)),
        key(std::move(k)),
        reported(std::move(r)) {
    implement(iid::IDeviceInformation, infoTable());
    const std::optional<simDevice> d = pc->device(key);
    if (!d || !d->noInformation2) implement(iid::IDeviceInformation2, info2Table());
  }
  static fakeDeviceInformation& of(void* s) { return fake::self<fakeDeviceInformation>(s); }

  static HRESULT TAVO_STDCALL getId(void* s, HSTRING* out) {
    auto& f = of(s);
    if (auto d = f.pc->device(f.key); d && d->idResult < 0) return d->idResult;
    *out = makeHString(f.reported);
    return 0;
  }
  static HRESULT TAVO_STDCALL getName(void* s, HSTRING* out) {
    auto& f = of(s);
    auto d = f.pc->device(f.key);
    *out = makeHString(d ? d->name : std::string());
    return 0;
  }
  static HRESULT TAVO_STDCALL update(void* s, void* upd) {
    auto& f = of(s);
    if (!upd) return hresult::pointer;
    f.pc->note("Update " + f.reported);
    return 0;
  }
  static HRESULT TAVO_STDCALL getKind(void* s, int32_t* out) {
    auto& f = of(s);
    auto d = f.pc->device(f.key);
    if (d && d->kindResult < 0) return d->kindResult;
    *out = d ? d->kind : abi::DeviceInformationKind::AssociationEndpoint;
    return 0;
  }
  static HRESULT TAVO_STDCALL getPairing(void* s, void** out) {
    auto& f = of(s);
    auto d = f.pc->device(f.key);
    if (d && d->pairingResult < 0) return d->pairingResult;
    *out = d && d->nullPairing ? nullptr : newPairing(f.pc, f.key).detach().p;
    return 0;
  }
  static const vtable<itf::IDeviceInformation>& infoTable() {
    static const vtable<itf::IDeviceInformation> t{{slot::IDeviceInformation::get_Id, &getId},
                                                   {slot::IDeviceInformation::get_Name, &getName},
                                                   {slot::IDeviceInformation::Update, &update}};
    return t;
  }
  static const vtable<itf::IDeviceInformation2>& info2Table() {
    static const vtable<itf::IDeviceInformation2> t{{slot::IDeviceInformation2::get_Kind, &getKind},
                                                    {slot::IDeviceInformation2::get_Pairing, &getPairing}};
    return t;
  }

  pcPtr pc;
  std::string key, reported;
};

struct fakeUpdate : fake {
  explicit fakeUpdate(std::string i) : fake("Windows.Devices.Enumeration.DeviceInformationUpdate"), id(std::move(i)) {
    static const vtable<itf::IDeviceInformationUpdate> t{{slot::IDeviceInformationUpdate::get_Id, &getId}};
    implement(iid::IDeviceInformationUpdate, t);
  }
  static HRESULT TAVO_STDCALL getId(void* s, HSTRING* out) {
    *out = makeHString(fake::self<fakeUpdate>(s).id);
    return 0;
  }
  std::string id;
};

struct fakePairing : fake {
  fakePairing(pcPtr p, std::string k)
      : fake("Windows.Devices.Enumeration.DeviceInformationPairing"), pc(std::move(p)), key(std::move(k)) {
    static const vtable<itf::IDeviceInformationPairing> t1{{slot::IDeviceInformationPairing::get_IsPaired, &isPaired},
                                                           {slot::IDeviceInformationPairing::get_CanPair, &canPair},
                                                           {slot::IDeviceInformationPairing::PairAsync, &pairAsync}};
    static const vtable<itf::IDeviceInformationPairing2> t2{
        {slot::IDeviceInformationPairing2::get_Custom, &custom},
        {slot::IDeviceInformationPairing2::UnpairAsync, &unpairAsync}};
    implement(iid::IDeviceInformationPairing, t1);
    implement(iid::IDeviceInformationPairing2, t2);
  }
  static fakePairing& of(void* s) { return fake::self<fakePairing>(s); }

  static HRESULT TAVO_STDCALL isPaired(void* s, uint8_t* out) {
    auto& f = of(s);
    auto d = f.pc->device(f.key);
    if (d && d->isPairedResult < 0) return d->isPairedResult;
    *out = d && d->paired;
    return 0;
  }
  static HRESULT TAVO_STDCALL canPair(void* s, uint8_t* out) {
    auto& f = of(s);
    auto d = f.pc->device(f.key);
    *out = d && d->canPair;
    return 0;
  }
  static HRESULT TAVO_STDCALL pairAsync(void* s, void** out) {
    auto& f = of(s);
    f.pc->note("PairAsync " + f.key);
    auto d = f.pc->device(f.key);
    if (!d) return notFound;
    auto o = std::make_shared<pairingOutcome>();
    *out = settleLater(
               f.pc, f.key, d->pairDelay, o,
               [](simDevice* dev, pairingOutcome& oc) {
                 oc.status = dev ? dev->pairStatus : abi::DevicePairingResultStatus::Failed;
                 if (dev && (oc.status == abi::DevicePairingResultStatus::Paired || dev->pairsAnyway))
                   dev->paired = true;
               },
               newPairingResult(o))
               .detach()
               .p;
    return 0;
  }
  static HRESULT TAVO_STDCALL custom(void* s, void** out) {
    auto& f = of(s);
    *out = newCustomPairing(f.pc, f.key).detach().p;
    return 0;
  }
  static HRESULT TAVO_STDCALL unpairAsync(void* s, void** out) {
    auto& f = of(s);
    f.pc->note("UnpairAsync " + f.key);
    auto d = f.pc->device(f.key);
    if (!d) return notFound;
    auto o = std::make_shared<pairingOutcome>();
    *out = settleLater(
               f.pc, f.key, d->unpairDelay, o,
               [](simDevice* dev, pairingOutcome& oc) {
                 oc.status = dev ? dev->unpairStatus : abi::DeviceUnpairingResultStatus::Failed;
                 // AlreadyUnpaired: the pairing went some other way meanwhile; Windows holds none.
                 if (dev && (oc.status == abi::DeviceUnpairingResultStatus::Unpaired ||
                             oc.status == abi::DeviceUnpairingResultStatus::AlreadyUnpaired))
                   dev->paired = false;
               },
               newUnpairingResult(o))
               .detach()
               .p;
    return 0;
  }

  pcPtr pc;
  std::string key;
};

struct fakePairingResult : fake {
  explicit fakePairingResult(std::shared_ptr<pairingOutcome> oc)
      : fake("Windows.Devices.Enumeration.DevicePairingResult"), o(std::move(oc)) {
    static const vtable<itf::IDevicePairingResult> t{
        {slot::IDevicePairingResult::get_Status, &status},
        {slot::IDevicePairingResult::get_ProtectionLevelUsed, &protection}};
    implement(iid::IDevicePairingResult, t);
  }
  static HRESULT TAVO_STDCALL status(void* s, int32_t* out) {
    auto& f = fake::self<fakePairingResult>(s);
    std::lock_guard lk(f.o->mu);
    *out = f.o->status;
    return 0;
  }
  static HRESULT TAVO_STDCALL protection(void*, int32_t* out) {
    *out = abi::DevicePairingProtectionLevel::Encryption;
    return 0;
  }
  std::shared_ptr<pairingOutcome> o;
};

struct fakeUnpairingResult : fake {
  explicit fakeUnpairingResult(std::shared_ptr<pairingOutcome> oc)
      : fake("Windows.Devices.Enumeration.DeviceUnpairingResult"), o(std::move(oc)) {
    static const vtable<itf::IDeviceUnpairingResult> t{{slot::IDeviceUnpairingResult::get_Status, &status}};
    implement(iid::IDeviceUnpairingResult, t);
  }
  static HRESULT TAVO_STDCALL status(void* s, int32_t* out) {
    auto& f = fake::self<fakeUnpairingResult>(s);
    std::lock_guard lk(f.o->mu);
    *out = f.o->status;
    return 0;
  }
  std::shared_ptr<pairingOutcome> o;
};

}  // namespace

comRef newDeviceInformation(pcPtr pc, std::string key, std::string reported) {
  return makeFake<fakeDeviceInformation>(iid::IDeviceInformation, std::move(pc), std::move(key), std::move(reported));
}
comRef newDeviceInformationUpdate(std::string id) {
  return makeFake<fakeUpdate>(iid::IDeviceInformationUpdate, std::move(id));
}
comRef newPairing(pcPtr pc, std::string key) {
  return makeFake<fakePairing>(iid::IDeviceInformationPairing, std::move(pc), std::move(key));
}
comRef newPairingResult(std::shared_ptr<pairingOutcome> o) {
  return makeFake<fakePairingResult>(iid::IDevicePairingResult, std::move(o));
}
comRef newUnpairingResult(std::shared_ptr<pairingOutcome> o) {
  return makeFake<fakeUnpairingResult>(iid::IDeviceUnpairingResult, std::move(o));
}

comRef settleLater(const pcPtr& pc, const std::string& key, Duration delay, std::shared_ptr<pairingOutcome> o,
                   settleFn settle, comRef result) {
  if (delay != never)
    pc->clk.after(delay, [pc, key, o, settle = std::move(settle)] {
      std::lock_guard lk(pc->mu);
      simDevice* dev = pc->find(key);
      std::lock_guard lo(o->mu);
      settle(dev, *o);
      o->done = true;
    });
  asyncPlan plan;
  plan.delay = delay;
  auto done = [o] {
    std::lock_guard lk(o->mu);
    return o->done;
  };
  return fakeAsync(std::move(plan), std::move(result), nullptr, done);
}

std::string filterTransport(std::u16string_view aqs) {
  std::string a = asciiLower(toUtf8(aqs));
  if (a.find("bb7bb05e-5972-42b5-94fc-76eaa7084d49") != std::string::npos) return "BLE";
  if (a.find("e0cbf06c-cd8b-4647-bb8a-263b43f0f974") != std::string::npos) return "Classic";
  return "";
}

}  // namespace tavo::sim
