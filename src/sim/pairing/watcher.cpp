// The DeviceWatcher: Added for the devices of its transport that Windows lists as paired or sees,
// scripted Added/Updated/Removed events, EnumerationCompleted, Abort, Stop.

#include <map>

#include "sim/pairing/state.h"
#include "sim/rt/runtime.h"
#include "winrt/iid.h"
#include "winrt/slots.h"

namespace tavo::sim {
namespace {

// The part of the watcher that scheduled events use; it outlives the watcher object and holds
// no platform object once the program has removed its handlers.
struct watcherCore {
  std::mutex mu;
  int32_t status = abi::DeviceWatcherStatus::Created;
  TimePoint stoppedAt = kNever;  // while Stopping
  bool alive = true;             // the watcher object still exists
  void* sender = nullptr;
  int64_t lastToken = 0;
  std::map<int64_t, std::pair<int, comRef>> handlers;  // token -> (add slot, handler)

  int32_t statusNow(TimePoint now) {
    if (status == abi::DeviceWatcherStatus::Stopping && now >= stoppedAt) status = abi::DeviceWatcherStatus::Stopped;
    return status;
  }
};

// Delivers one event to the handlers registered for it while the watcher runs.
void deliver(const std::shared_ptr<watcherCore>& core, int addSlot, const std::function<comRef()>& makeArgs) {
  std::vector<comRef> targets;
  void* sender = nullptr;
  {
    std::lock_guard lk(core->mu);
    int32_t s = core->status;
    if (!core->alive || (s != abi::DeviceWatcherStatus::Started && s != abi::DeviceWatcherStatus::EnumerationCompleted))
      return;
    for (auto& [t, h] : core->handlers)
      if (h.first == addSlot) targets.push_back(h.second.share());
    sender = core->sender;
  }
  if (targets.empty()) return;
  comRef args = makeArgs();
  for (comRef& h : targets) vcall<HRESULT(void*, void*)>(h.raw(), slot::ITypedEventHandler::Invoke, sender, args.raw());
}

struct fakeWatcher : fake {
  fakeWatcher(pcPtr p, std::string t)
      : fake("Windows.Devices.Enumeration.DeviceWatcher"),
        pc(std::move(p)),
        transport(std::move(t)),
        core(std::make_shared<watcherCore>()) {
    namespace W = slot::IDeviceWatcher;
    static const vtable<itf::IDeviceWatcher> tbl{{W::add_Added, &addAdded},
                                                 {W::remove_Added, &remove},
                                                 {W::add_Updated, &addUpdated},
                                                 {W::remove_Updated, &remove},
                                                 {W::add_Removed, &addRemoved},
                                                 {W::remove_Removed, &remove},
                                                 {W::get_Status, &getStatus},
                                                 {W::Start, &start},
                                                 {W::Stop, &stop}};
    implement(iid::IDeviceWatcher, tbl);
    core->sender = face(iid::IDeviceWatcher).p;
    std::lock_guard lk(pc->mu);
    script = transport == "BLE" ? pc->sc.bleWatcher : pc->sc.classicWatcher;
  }
  ~fakeWatcher() override {
    std::map<int64_t, std::pair<int, comRef>> left;
    std::lock_guard lk(core->mu);
    core->alive = false;
    left.swap(core->handlers);
  }
  static fakeWatcher& of(void* s) { return fake::self<fakeWatcher>(s); }

  HRESULT add(int addSlot, void* handler, int64_t* token) {
    if (!handler || !token) return hresult::pointer;
    if (script.refuseHandler == addSlot) {
      // Windows asks for the marshaller first; the handler object refuses it.
      (void)com(handler).query(G("00000003-0000-0000-c000-000000000046"));
      return hresult::noInterface;
    }
    const EventIIDs& ids = eventIIDs();
    Result<comRef> h =
        com(handler).query(addSlot == slot::IDeviceWatcher::add_Added ? ids.watcherAddedIID : ids.watcherUpdatedIID);
    if (!h) return hresult::noInterface;
    std::lock_guard lk(core->mu);
    *token = ++core->lastToken;
    core->handlers.emplace(*token, std::make_pair(addSlot, std::move(*h)));
    return 0;
  }
  static HRESULT TAVO_STDCALL addAdded(void* s, void* h, int64_t* t) {
    return of(s).add(slot::IDeviceWatcher::add_Added, h, t);
  }
  static HRESULT TAVO_STDCALL addUpdated(void* s, void* h, int64_t* t) {
    return of(s).add(slot::IDeviceWatcher::add_Updated, h, t);
  }
  static HRESULT TAVO_STDCALL addRemoved(void* s, void* h, int64_t* t) {
    return of(s).add(slot::IDeviceWatcher::add_Removed, h, t);
  }
  static HRESULT TAVO_STDCALL remove(void* s, int64_t token) {
    auto& f = of(s);
    comRef gone;
    std::lock_guard lk(f.core->mu);
    if (auto it = f.core->handlers.find(token); it != f.core->handlers.end()) {
      gone = std::move(it->second.second);
      f.core->handlers.erase(it);
    }
    return 0;
  }
  static HRESULT TAVO_STDCALL getStatus(void* s, int32_t* out) {
    auto& f = of(s);
    TimePoint now = f.pc->clk.now();
    std::lock_guard lk(f.core->mu);
    if (f.script.stopHangs && f.core->status == abi::DeviceWatcherStatus::Stopping) {
      *out = f.core->status;
      return 0;
    }
    *out = f.core->statusNow(now);
    return 0;
  }

  static HRESULT TAVO_STDCALL start(void* s) {
    auto& f = of(s);
    if (f.script.startError < 0) return f.script.startError;
    {
      std::lock_guard lk(f.core->mu);
      if (f.core->status != abi::DeviceWatcherStatus::Created) return hresult::illegalMethodCall;
      f.core->status = abi::DeviceWatcherStatus::Started;
    }
    pcPtr pc = f.pc;
    std::shared_ptr<watcherCore> core = f.core;
    std::vector<watcherEvent> events;
    {
      std::lock_guard lk(pc->mu);
      for (const simDevice& d : pc->sc.devices)
        if (d.transport == f.transport && ((d.paired && d.inSnapshot) || d.nearby))
          events.push_back({watcherEvent::added, f.script.seenAt, d.id});
    }
    events.insert(events.end(), f.script.events.begin(), f.script.events.end());
    for (const watcherEvent& e : events) {
      pc->clk.after(e.at, [pc, core, e] {
        switch (e.kind) {
          case watcherEvent::added:
            deliver(core, slot::IDeviceWatcher::add_Added, [&] {
              auto d = pc->device(e.id);
              return newDeviceInformation(pc, e.id, d ? reportedID(*d) : e.id);
            });
            break;
          case watcherEvent::updated:
            deliver(core, slot::IDeviceWatcher::add_Updated, [&] { return newDeviceInformationUpdate(e.id); });
            break;
          case watcherEvent::removed:
            deliver(core, slot::IDeviceWatcher::add_Removed, [&] { return newDeviceInformationUpdate(e.id); });
            break;
        }
      });
    }
    if (f.script.completedAt != never)
      pc->clk.after(f.script.completedAt, [core] {
        std::lock_guard lk(core->mu);
        if (core->status == abi::DeviceWatcherStatus::Started)
          core->status = abi::DeviceWatcherStatus::EnumerationCompleted;
      });
    if (f.script.abortAt != never)
      pc->clk.after(f.script.abortAt, [core] {
        std::lock_guard lk(core->mu);
        if (core->status == abi::DeviceWatcherStatus::Started ||
            core->status == abi::DeviceWatcherStatus::EnumerationCompleted)
          core->status = abi::DeviceWatcherStatus::Aborted;
      });
    return 0;
  }

  static HRESULT TAVO_STDCALL stop(void* s) {
    auto& f = of(s);
    if (f.script.stopError < 0) return f.script.stopError;
    TimePoint now = f.pc->clk.now();
    std::lock_guard lk(f.core->mu);
    int32_t st = f.core->statusNow(now);
    if (st == abi::DeviceWatcherStatus::Started || st == abi::DeviceWatcherStatus::EnumerationCompleted) {
      f.core->status = abi::DeviceWatcherStatus::Stopping;
      f.core->stoppedAt = now + f.script.stopDelay;
    }
    return 0;
  }

  pcPtr pc;
  std::string transport;
  watcherScript script;
  std::shared_ptr<watcherCore> core;
};

}  // namespace

comRef newWatcher(pcPtr pc, std::string transport) {
  return makeFake<fakeWatcher>(iid::IDeviceWatcher, std::move(pc), std::move(transport));
}

}  // namespace tavo::sim
