// DeviceInformationCustomPairing and its PairingRequested events.

#include <map>

#include "sim/pairing/state.h"
#include "sim/rt/fakes.h"
#include "sim/rt/runtime.h"
#include "winrt/iid.h"
#include "winrt/slots.h"

namespace tavo::sim {
namespace {

struct fakeRequest : fake {
  fakeRequest(pcPtr p, std::string k, std::string i, uint32_t kd, std::shared_ptr<pairingOutcome> oc)
      : fake("Windows.Devices.Enumeration.DevicePairingRequestedEventArgs"),
        pc(std::move(p)),
        key(std::move(k)),
        id(std::move(i)),
        kind(kd),
        o(std::move(oc)) {
    static const vtable<itf::IDevicePairingRequestedEventArgs> t{
        {slot::IDevicePairingRequestedEventArgs::get_DeviceInformation, &info},
        {slot::IDevicePairingRequestedEventArgs::get_PairingKind, &pairingKind},
        {slot::IDevicePairingRequestedEventArgs::Accept, &accept}};
    implement(iid::IDevicePairingRequestedEventArgs, t);
  }
  static fakeRequest& of(void* s) { return fake::self<fakeRequest>(s); }
  static HRESULT TAVO_STDCALL info(void* s, void** out) {
    auto& f = of(s);
    *out = newDeviceInformation(f.pc, f.id, f.id).detach().p;
    return 0;
  }
  static HRESULT TAVO_STDCALL pairingKind(void* s, uint32_t* out) {
    *out = of(s).kind;
    return 0;
  }
  static HRESULT TAVO_STDCALL accept(void* s) {
    auto& f = of(s);
    f.pc->note("Accept " + f.id);
    std::lock_guard lk(f.o->mu);
    // Windows takes a confirmation only for the device being paired, while it is pairing.
    if (!f.o->done && f.id == f.key) f.o->accepted = true;
    return 0;
  }
  pcPtr pc;
  std::string key, id;
  uint32_t kind;
  std::shared_ptr<pairingOutcome> o;
};

struct fakeCustom : fake {
  fakeCustom(pcPtr p, std::string k)
      : fake("Windows.Devices.Enumeration.DeviceInformationCustomPairing"), pc(std::move(p)), key(std::move(k)) {
    static const vtable<itf::IDeviceInformationCustomPairing> t{
        {slot::IDeviceInformationCustomPairing::PairAsync, &pairAsync},
        {slot::IDeviceInformationCustomPairing::add_PairingRequested, &add},
        {slot::IDeviceInformationCustomPairing::remove_PairingRequested, &remove}};
    implement(iid::IDeviceInformationCustomPairing, t);
  }
  static fakeCustom& of(void* s) { return fake::self<fakeCustom>(s); }

  static HRESULT TAVO_STDCALL add(void* s, void* handler, int64_t* token) {
    auto& f = of(s);
    if (!handler || !token) return hresult::pointer;
    if (auto d = f.pc->device(f.key); d && d->refusesHandler) {
      (void)com(handler).query(G("00000003-0000-0000-c000-000000000046"));  // IMarshal, refused
      return hresult::noInterface;
    }
    Result<comRef> h = com(handler).query(eventIIDs().pairingRequestedIID);
    if (!h) return hresult::noInterface;
    std::lock_guard lk(f.mu);
    *token = ++f.lastToken;
    f.handlers.emplace(*token, std::move(*h));
    return 0;
  }
  static HRESULT TAVO_STDCALL remove(void* s, int64_t token) {
    auto& f = of(s);
    comRef gone;
    std::lock_guard lk(f.mu);
    auto it = f.handlers.find(token);
    if (it == f.handlers.end()) return 0;
    gone = std::move(it->second);
    f.handlers.erase(it);
    return 0;
  }

  static HRESULT TAVO_STDCALL pairAsync(void* s, uint32_t kinds, void** out) {
    auto& f = of(s);
    f.pc->note("Custom.PairAsync " + f.key + " kinds=" + std::to_string(kinds));
    auto d = f.pc->device(f.key);
    if (!d) return notFound;
    auto o = std::make_shared<pairingOutcome>();

    // A request already on its way reaches the handlers registered when pairing began, even
    // if the program has removed them meanwhile.
    struct delivery {
      std::vector<comRef> handlers;
      comRef sender;
      size_t pending = 0;
    };
    auto sent = std::make_shared<delivery>();
    {
      std::lock_guard lk(f.mu);
      for (auto& [t, h] : f.handlers) sent->handlers.push_back(h.share());
    }
    sent->sender = f.share(iid::IDeviceInformationCustomPairing);
    sent->pending = d->requests.size();
    if (sent->pending == 0) *sent = delivery{};
    pcPtr pc = f.pc;
    const std::string key = f.key;
    for (const pairingRequest& r : d->requests) {
      std::string id = r.id.empty() ? key : r.id;
      uint32_t kind = r.kind;
      pc->clk.after(r.at, [pc, key, id, kind, o, sent]() mutable {
        comRef args = makeFake<fakeRequest>(iid::IDevicePairingRequestedEventArgs, pc, key, id, kind, o);
        for (comRef& h : sent->handlers)
          vcall<HRESULT(void*, void*)>(h.raw(), slot::ITypedEventHandler::Invoke, sent->sender.raw(), args.raw());
        args.reset();
        if (--sent->pending == 0) *sent = delivery{};
        sent.reset();
      });
    }

    const bool confirms = !d->requests.empty();
    *out = settleLater(
               pc, key, d->pairDelay, o,
               [confirms](simDevice* dev, pairingOutcome& oc) {
                 if (!dev) oc.status = abi::DevicePairingResultStatus::Failed;
                 else oc.status = !confirms || oc.accepted ? dev->pairStatus : dev->unansweredStatus;
                 if (dev && (oc.status == abi::DevicePairingResultStatus::Paired || dev->pairsAnyway))
                   dev->paired = true;
               },
               newPairingResult(o))
               .detach()
               .p;
    return 0;
  }

  pcPtr pc;
  std::string key;
  std::mutex mu;
  int64_t lastToken = 0;
  std::map<int64_t, comRef> handlers;
};

}  // namespace

comRef newCustomPairing(pcPtr pc, std::string key) {
  return makeFake<fakeCustom>(iid::IDeviceInformationCustomPairing, std::move(pc), std::move(key));
}

}  // namespace tavo::sim
