#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "base/clock.h"
#include "base/format.h"
#include "winrt/watcher_stop.h"
#include "pairing/enumerate.h"
#include "pairing/joined.h"
#include "winrt/delegate.h"
#include "winrt/iid.h"
#include "winrt/runtime.h"
#include "winrt/slots.h"

namespace tavo {
namespace {

constexpr Duration watchWindow = 10s;
constexpr Duration watchPoll = 100ms;
constexpr Duration stopLimit = 3s;

// The first maxWatcherErrors errors, and how many there were.
struct errorList {
  std::vector<Error> kept;
  size_t total = 0;

  void add(Error e) {
    if (++total <= maxWatcherErrors) kept.push_back(std::move(e));
  }
};

// Shared between the pass and its handlers. Platform calls happen outside the lock; a handler
// that finds the pass no longer active drops what it took.
struct watchState {
  std::mutex mu;
  bool active = true;
  std::map<std::string, std::shared_ptr<comRef>> seen;  // ID -> DeviceInformation
  errorList errs;

  void note(Error e) {
    std::lock_guard lk(mu);
    if (active) errs.add(std::move(e));
  }
};

void onAdded(watchState& s, com args) {
  Result<std::string> id = endpointID(args);
  if (!id) return s.note(id.error());
  auto full = [&] { return s.seen.size() >= maxEndpoints && !s.seen.contains(*id); };
  {
    std::lock_guard lk(s.mu);
    if (!s.active || full()) return;
  }
  Result<comRef> info = args.query(iid::IDeviceInformation);
  if (!info || !*info) {
    std::optional<Error> e = info ? std::nullopt : std::optional<Error>(info.error());
    return s.note(errorf("Added QI: %v", e));
  }
  auto fresh = std::make_shared<comRef>(std::move(*info));
  std::shared_ptr<comRef> old;  // released after the lock, like `fresh` when it is not kept
  std::lock_guard lk(s.mu);
  if (!s.active || full()) return;
  auto [it, added] = s.seen.try_emplace(*id, fresh);
  if (!added) old = std::exchange(it->second, std::move(fresh));
}

void onUpdated(watchState& s, com args) {
  Result<std::string> id = endpointID(args);
  if (!id) return s.note(id.error());
  std::shared_ptr<comRef> info;
  {
    std::lock_guard lk(s.mu);
    if (!s.active) return;
    auto it = s.seen.find(*id);
    if (it == s.seen.end()) return;
    info = it->second;
  }
  Status st = (*info)->invoke<void*>(slot::IDeviceInformation::Update, args.p);
  if (!st) s.note(st.error());
}

void onRemoved(watchState& s, com args) {
  Result<std::string> id = endpointID(args);
  if (!id) return s.note(id.error());
  std::shared_ptr<comRef> gone;
  std::lock_guard lk(s.mu);
  if (!s.active) return;
  auto it = s.seen.find(*id);
  if (it == s.seen.end()) return;
  gone = std::move(it->second);
  s.seen.erase(it);
}

// The handler registrations of one pass, removed in reverse order when the pass ends.
class registrations {
 public:
  explicit registrations(com watcher) : w_(watcher) {}
  ~registrations() {
    while (n_ > 0) {
      const entry& e = entries_[--n_];
      (void)w_.invoke<int64_t>(e.addSlot + 1, e.token);  // each remove_ follows its add_
    }
  }
  registrations(const registrations&) = delete;
  registrations& operator=(const registrations&) = delete;

  Status add(int addSlot, const comRef& handler) {
    Result<int64_t> token = w_.get<int64_t, void*>(addSlot, handler.raw());
    if (!token)
      return failf("DeviceWatcher event %d: %w; rejected=%v", addSlot, token.error(),
                   guidList(rejectedIIDs(handler.get())));
    entries_[n_++] = {addSlot, *token};
    return ok();
  }

 private:
  struct entry {
    int addSlot;
    int64_t token;
  };
  com w_;
  entry entries_[3];
  int n_ = 0;
};
static_assert(slot::IDeviceWatcher::remove_Added == slot::IDeviceWatcher::add_Added + 1 &&
              slot::IDeviceWatcher::remove_Updated == slot::IDeviceWatcher::add_Updated + 1 &&
              slot::IDeviceWatcher::remove_Removed == slot::IDeviceWatcher::add_Removed + 1);

}  // namespace

pairRows watchBluetooth(const std::string& transport, const std::string& filter, const LogSink& log) {
  const std::string prefix = "Windows " + transport + " / DeviceWatcher";
  log(prefix + ": AQS=" + filter);
  Result<hstringRef> aqs = hstring(filter);
  if (!aqs) return {{}, aqs.error()};
  comRef watcher;
  {
    Result<comRef> statics2 = factory(deviceInformationClass, iid::IDeviceInformationStatics2);
    if (!statics2) return {{}, statics2.error()};
    Result<comRef> w = (*statics2)->getRef<HSTRING, void*, int32_t>(
        slot::IDeviceInformationStatics2::CreateWatcherWithKindAqsFilterAndAdditionalProperties, aqs->get(), nullptr,
        abi::DeviceInformationKind::AssociationEndpoint);
    if (!w || !*w) {
      std::optional<Error> e = w ? std::nullopt : std::optional<Error>(w.error());
      return {{}, errorf("CreateWatcher(AEP): %v", e)};
    }
    watcher = std::move(*w);
  }

  auto state = std::make_shared<watchState>();
  // On every path, after the handlers are gone: clear the flag and drop the stored references.
  struct finish {
    std::shared_ptr<watchState> s;
    ~finish() {
      std::map<std::string, std::shared_ptr<comRef>> drop;
      std::lock_guard lk(s->mu);
      s->active = false;
      drop.swap(s->seen);
    }
  } finisher{state};

  const EventIIDs& ids = eventIIDs();
  Result<comRef> added = newDelegate([state](com a) { onAdded(*state, a); }, ids.watcherAddedIID);
  if (!added) return {{}, added.error()};
  Result<comRef> updated = newDelegate([state](com a) { onUpdated(*state, a); }, ids.watcherUpdatedIID);
  if (!updated) return {{}, updated.error()};
  Result<comRef> removed = newDelegate([state](com a) { onRemoved(*state, a); }, ids.watcherUpdatedIID);
  if (!removed) return {{}, removed.error()};

  const com w = watcher.get();
  registrations regs(w);  // removed before the handler objects are released
  for (auto [addSlot, handler] :
       {std::pair{slot::IDeviceWatcher::add_Added, &*added}, std::pair{slot::IDeviceWatcher::add_Updated, &*updated},
        std::pair{slot::IDeviceWatcher::add_Removed, &*removed}})
    if (Status st = regs.add(addSlot, *handler); !st) return {{}, st.error()};

  if (Status st = w.invoke(slot::IDeviceWatcher::Start); !st)
    return {{}, errorf("DeviceWatcher.Start: %w", st.error())};

  Clock& c = clock();
  const TimePoint end = c.now() + watchWindow;
  bool completed = false;
  std::optional<Error> passErr;
  while (c.now() < end) {
    Result<int32_t> status = w.get<int32_t>(slot::IDeviceWatcher::get_Status);
    if (!status) {
      passErr = status.error();
      break;
    }
    if (*status == abi::DeviceWatcherStatus::EnumerationCompleted) completed = true;
    if (*status == abi::DeviceWatcherStatus::Stopped || *status == abi::DeviceWatcherStatus::Aborted) {
      passErr = errorf("DeviceWatcher status=%d", *status);
      break;
    }
    c.sleepFor(watchPoll);
  }
  if (!passErr && !completed) passErr = makeError("DeviceWatcher enumeration timeout (partial results retained)");

  Status stop = w.invoke(slot::IDeviceWatcher::Stop);
  if (stop)
    stop = waitWatcherStop([w] { return w.get<int32_t>(slot::IDeviceWatcher::get_Status); },
                           abi::DeviceWatcherStatus::Stopped, abi::DeviceWatcherStatus::Aborted, stopLimit);
  if (!stop) {
    log(prefix + ".Stop: " + stop.error().text);
    passErr = joinErrors(passErr, stop.error());
  } else {
    log(prefix + ": остановлен");
  }

  std::map<std::string, std::shared_ptr<comRef>> seen;
  errorList errs;
  {
    std::lock_guard lk(state->mu);
    state->active = false;
    seen.swap(state->seen);
    std::swap(errs, state->errs);
  }
  pairRows out;
  for (auto& [id, info] : seen) {
    pairRow r = readPairRow(info->get(), transport);
    if (r.err) {
      log(fmt("%s: ID=%s; ERROR=%v", prefix, r.row.ID, r.err));
      errs.add(*r.err);
      continue;
    }
    log(fmt("%s: %s; ID=%s; IsPaired=%t", prefix, r.row.Name, r.row.ID, r.isPaired));
    out.rows.push_back(std::move(r.row));
  }
  log(fmt("%s: endpoints=%d; results=%d; completed=%t", prefix, seen.size(), out.rows.size(), completed));
  if (errs.total > maxWatcherErrors)
    log(fmt("%s: ошибок: %d; в итоговую ошибку вошли первые %d", prefix, errs.total, maxWatcherErrors));
  out.err = joinErrors(passErr, joinErrors(errs.kept));
  return out;
}

}  // namespace tavo
