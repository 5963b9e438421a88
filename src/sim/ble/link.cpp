// The connection behind a scanner's session: its connection events and the interval they follow,
// the ATT MTU exchange, its loss and return, and the events Windows raises when any of them changes.

#include <algorithm>
#include <utility>

#include "base/format.h"
#include "sim/ble/state.h"
#include "sim/rt/fakes.h"

namespace tavo::sim {
namespace {

constexpr uint16_t defaultMTU = 23;  // until the exchange

// Plans the next ConnectionParametersChanged of the current plan of the link (under w->mu).
void planNextChange(const std::shared_ptr<worldState>& w, const std::shared_ptr<peripheral>& p, TimePoint after) {
  const std::optional<TimePoint> at = p->link.grid.nextChange(after);
  if (!at) return;
  const uint64_t generation = p->link.generation, version = p->link.version;
  platformAt(*at, [weak = std::weak_ptr<worldState>(w), p, generation, version, t = *at] {
    auto world = weak.lock();
    if (!world) return;
    {
      std::lock_guard lk(world->mu);
      if (p->link.generation != generation || p->link.version != version) return;
      planNextChange(world, p, t);
    }
    raiseEvent(world, &peripheral::parametersChanged, p);
  });
}

// How many other open links have an event near `e`, the time of an event as long as the longest
// an update makes (under w.mu).
int crowding(const worldState& w, const peripheral& p, TimePoint e, Duration guard) {
  int n = 0;
  for (const auto& q : w.devices) {
    if (q.get() == &p || !q->link.open || q->link.grid.empty() || !q->plan.connectionEvents) continue;
    n += q->link.grid.after(e - guard) < e + guard;
  }
  return n;
}

// How far the central moves a link's anchor so that its events keep clear of the other links':
// the least multiple of the anchor step, within one interval, at which the next events of `g`
// from event `index` on meet none of theirs; where every place is taken, the one that meets
// fewest (under w.mu).
Duration placeAnchor(const worldState& w, const peripheral& p, const eventGrid& g, int64_t index, Duration interval) {
  if (!p.plan.connectionEvents || interval <= Duration{}) return {};
  const Duration guard = fullEventAirTime(p.plan.phy) + interFrameSpace;
  constexpr int ahead = 8;  // events checked
  Duration best{};
  int fewest = INT32_MAX;
  for (Duration offset{}; offset < interval; offset += anchorStep) {
    int met = 0;
    for (int j = 0; j < ahead; ++j) met += crowding(w, p, g.at(index + j) + offset, guard);
    if (met == 0) return offset;
    if (met < fewest) fewest = met, best = offset;
  }
  return best;
}

}  // namespace

void raiseEvent(const std::shared_ptr<worldState>& w, const std::vector<subscription> peripheral::*list,
                const std::shared_ptr<peripheral>& p) {
  std::vector<std::pair<comRef, comRef>> calls;
  {
    std::lock_guard lk(w->mu);
    for (const subscription& s : (*p).*list) calls.emplace_back(s.handler.share(), s.sender.share());
  }
  for (auto& [handler, sender] : calls) invokeHandler(handler, sender.get(), com());
}

void raiseSessionStatus(const std::shared_ptr<worldState>& w, const std::shared_ptr<peripheral>& p, int32_t status) {
  std::vector<std::pair<comRef, comRef>> calls;
  {
    std::lock_guard lk(w->mu);
    for (const subscription& s : p->sessionChanged) calls.emplace_back(s.handler.share(), s.sender.share());
  }
  if (calls.empty()) return;
  const comRef args = makeSessionStatusArgs(status);
  for (auto& [handler, sender] : calls) invokeHandler(handler, sender.get(), args.get());
}

bool away(const peripheral& p) { return clock().now() < p.awayUntil; }

bool advertising(const peripheral& p) { return !away(p) && !p.heldFor; }

void dropLink(const std::shared_ptr<worldState>& w, const std::shared_ptr<peripheral>& p) {
  {
    std::lock_guard lk(w->mu);
    if (std::exchange(p->linkDown, true)) return;
  }
  raiseEvent(w, &peripheral::statusChanged, p);
  raiseSessionStatus(w, p, abi::GattSessionStatus::Closed);
}

namespace {

// The connection ends: down, notifications off, the objects of the connection dead, the scanner
// away for `awayFor`; every subscriber hears of it `heardAfter` later, if it was up. The count of
// losses it ends with.
int endConnection(const std::shared_ptr<worldState>& w, const std::shared_ptr<peripheral>& p, Duration awayFor,
                  Duration heardAfter, const char* note) {
  bool wasUp;
  int era;
  {
    std::lock_guard lk(w->mu);
    wasUp = !std::exchange(p->linkDown, true);
    p->lost = true;
    p->notifyEnabled = false;
    era = ++p->losses;
    p->liveFrom = p->losses;
    ++p->link.generation;  // what was planned for the lost connection (the MTU exchange, changes) is dropped
    p->link.open = false;
    p->heldFor.reset();
    p->awayUntil = awayFor == neverCompletes ? kNever : clock().now() + awayFor;
    w->events.push_back(note);
  }
  if (!wasUp) return era;
  const auto tell = [w, p] {
    raiseEvent(w, &peripheral::statusChanged, p);
    raiseSessionStatus(w, p, abi::GattSessionStatus::Closed);
  };
  if (heardAfter <= Duration{}) {
    tell();
  } else {
    platformAt(clock().now() + heardAfter, [weak = std::weak_ptr<worldState>(w), p] {
      if (auto world = weak.lock()) {
        raiseEvent(world, &peripheral::statusChanged, p);
        raiseSessionStatus(world, p, abi::GattSessionStatus::Closed);
      }
    });
  }
  return era;
}

// The scanner is back after a loss: Windows connects it again by itself for a session that keeps
// MaintainConnection, unless a session of the program did so first or it was lost again. Its
// subscribers hear of it after the loss's own events (`heard`).
void connectForMaintainedSession(const std::shared_ptr<worldState>& w, const std::shared_ptr<peripheral>& p, int era,
                                 TimePoint heard) {
  {
    std::lock_guard lk(w->mu);
    if (p->losses != era || !p->lost || !advertising(*p) || p->linkRefused) return;
    std::shared_ptr<sessionLife> keeper;
    for (const auto& weak : p->sessions)
      if (auto s = weak.lock(); s && !s->closed && s->maintain) {
        keeper = std::move(s);
        break;
      }
    if (!keeper) return;
    p->lost = false;
    p->linkDown = false;
    p->heldFor = keeper;
    keeper->connected = true;
    p->liveFrom = keeper->era;  // the session's service and characteristics work again
    w->events.push_back("link back: Windows connected it for a session that keeps MaintainConnection");
  }
  const TimePoint now = clock().now();
  startLink(w, p, now);
  platformAt(std::max(now, heard + 1ms), [weak = std::weak_ptr<worldState>(w), p, era] {
    auto world = weak.lock();
    if (!world) return;
    {
      std::lock_guard lk(world->mu);
      if (p->losses != era) return;  // lost again meanwhile
    }
    raiseEvent(world, &peripheral::statusChanged, p);
    raiseSessionStatus(world, p, abi::GattSessionStatus::Active);
  });
}

}  // namespace

void loseLink(const std::shared_ptr<worldState>& w, const std::shared_ptr<peripheral>& p, const linkLoss& loss) {
  const TimePoint now = clock().now();
  const int era = endConnection(w, p, loss.backAfter, loss.heardAfter, "link lost");
  // Nothing reaches the module while it is away, so it may as well restart now.
  if (loss.moduleRestarts) p->module->restart(p->module->flashBase() + moduleRestartStep);
  if (loss.backAfter == neverCompletes) return;
  platformAt(now + loss.backAfter, [weak = std::weak_ptr<worldState>(w), p, era, heard = now + loss.heardAfter] {
    if (auto world = weak.lock()) connectForMaintainedSession(world, p, era, heard);
  });
}

void letGo(const std::shared_ptr<worldState>& w, const std::shared_ptr<peripheral>& p,
           const std::shared_ptr<sessionLife>& session) {
  {
    std::lock_guard lk(w->mu);
    if (!session || p->heldFor != session) return;
    p->heldFor.reset();
    // Another open session of the same connection keeps it.
    for (const auto& weak : p->sessions)
      if (auto s = weak.lock(); s && s != session && !s->closed && s->connected && s->era >= p->liveFrom) return;
  }
  endConnection(w, p, Duration{}, Duration{}, "link let go: Windows no longer keeps the connection");
}

bool reconnect(const std::shared_ptr<worldState>& w, const std::shared_ptr<peripheral>& p, TimePoint at) {
  int era;
  {
    std::lock_guard lk(w->mu);
    if (!p->lost) return true;
    if (away(*p) || p->linkRefused) return false;
    p->lost = false;
    p->linkDown = false;
    era = p->losses;
    w->events.push_back("link back");
  }
  platformAt(at, [weak = std::weak_ptr<worldState>(w), p, era] {
    auto world = weak.lock();
    if (!world) return;
    {
      std::lock_guard lk(world->mu);
      if (p->losses != era) return;  // lost again before it completed
    }
    raiseEvent(world, &peripheral::statusChanged, p);
  });
  return true;
}

TimePoint sendAt(worldState& w, peripheral& p, TimePoint t, size_t valueBytes) {
  if (!p.plan.connectionEvents || p.link.grid.empty()) return t;
  const TimePoint now = clock().now();
  std::erase_if(w.air, [now](const airSlot& s) { return s.to < now; });
  const Duration air = eventAirTime(valueBytes, p.plan.phy);
  TimePoint e = p.link.grid.after(t);
  const auto clash = [&](TimePoint at) {
    return std::ranges::any_of(w.air, [&](const airSlot& s) { return s.link != &p && s.from < at + air && at < s.to; });
  };
  while (e != kNever && clash(e)) e = p.link.grid.after(e);
  if (e != kNever) w.air.push_back({e, e + air, &p}), p.air += air;
  return e;
}

void startLink(const std::shared_ptr<worldState>& w, const std::shared_ptr<peripheral>& p, TimePoint at) {
  std::lock_guard lk(w->mu);
  linkState& l = p->link;
  ++l.generation;
  ++l.version;
  l.start = at;
  l.open = !p->linkRefused;
  l.grid = eventGrid(at + p->plan.phase, p->plan.intervals, p->plan.timing);
  if (!p->plan.intervals.empty()) {
    if (const Duration d = placeAnchor(*w, *p, l.grid, 0, p->plan.intervals.front().interval); d > Duration{})
      l.grid = eventGrid(at + p->plan.phase + d, p->plan.intervals, p->plan.timing);
  }
  planNextChange(w, p, at);
  if (!p->plan.mtuExchange) return;
  p->pdu = defaultMTU;
  if (*p->plan.mtuExchange == neverCompletes) return;
  // At the first event at or after the planned moment.
  const TimePoint exchange = l.grid.after(at + *p->plan.mtuExchange - 1ns);
  platformAt(exchange, [weak = std::weak_ptr<worldState>(w), p, generation = l.generation] {
    auto world = weak.lock();
    if (!world) return;
    {
      std::lock_guard lk2(world->mu);
      if (p->link.generation != generation) return;
      p->pdu = p->plan.maxPduSize;
    }
    raiseEvent(world, &peripheral::pduChanged, p);
  });
}

TimePoint packetTime(const peripheral& p, TimePoint t) {
  if (!p.plan.connectionEvents || p.link.grid.empty()) return t;
  return p.link.grid.after(t);
}

void changeLink(const std::shared_ptr<worldState>& w, const std::shared_ptr<peripheral>& p, linkParameters to) {
  const TimePoint now = clock().now();
  std::lock_guard lk(w->mu);
  linkState& l = p->link;
  if (l.grid.empty()) return;
  const int64_t after = std::max<int64_t>(1, p->plan.preferred.afterEvents);
  const int64_t from = l.grid.indexAfter(now) + after - 1;
  eventGrid moved = l.grid;
  moved.changeFrom(from, to);
  l.grid.changeFrom(from, to, placeAnchor(*w, *p, moved, from, to.interval));
  ++l.version;
  planNextChange(w, p, now);
}

linkParameters ownParameters(const gattPlan& g) {
  linkParameters p = g.timing;
  p.interval = g.intervals.empty() ? Duration{} : g.intervals.back().interval;
  return p;
}

HRESULT subscribe(const std::shared_ptr<worldState>& w, std::vector<subscription>& list, com handler,
                  const guid& handlerIID, comRef sender, int64_t* token) {
  if (!handler || !token) return hresult::pointer;
  Result<comRef> h = handler.query(handlerIID);
  if (!h) return hresult::noInterface;
  std::lock_guard lk(w->mu);
  *token = ++w->nextToken;
  ++w->subscriptions;
  list.push_back({*token, std::move(*h), std::move(sender)});
  return 0;
}

void unsubscribe(const std::shared_ptr<worldState>& w, std::vector<subscription>& list, int64_t token) {
  subscription gone;  // released after the lock: the sender may be the last reference of its object
  std::lock_guard lk(w->mu);
  auto it = std::ranges::find(list, token, &subscription::token);
  if (it == list.end()) {
    w->errors.push_back(fmt("an event registration removed that is not registered (token %d)", token));
    return;
  }
  gone = std::move(*it);
  list.erase(it);
  --w->subscriptions;
}

}  // namespace tavo::sim
