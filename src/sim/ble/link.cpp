// The connection behind a scanner's session: its connection events and the interval they follow,
// the ATT MTU exchange, and the events Windows raises when either changes.

#include <algorithm>

#include "sim/ble/state.h"
#include "sim/rt/fakes.h"

namespace tavo::sim {
namespace {

constexpr uint16_t defaultMTU = 23;  // until the exchange

// Calls every handler of `list` with its sender, outside the lock.
void raise(const std::shared_ptr<worldState>& w, const std::vector<subscription> peripheral::*list,
           const std::shared_ptr<peripheral>& p) {
  std::vector<std::pair<comRef, comRef>> calls;
  {
    std::lock_guard lk(w->mu);
    for (const subscription& s : (*p).*list) calls.emplace_back(s.handler.share(), s.sender.share());
  }
  for (auto& [handler, sender] : calls) invokeHandler(handler, sender.get(), com());
}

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
    raise(world, &peripheral::parametersChanged, p);
  });
}

}  // namespace

void startLink(const std::shared_ptr<worldState>& w, const std::shared_ptr<peripheral>& p, TimePoint at) {
  std::lock_guard lk(w->mu);
  linkState& l = p->link;
  ++l.generation;
  ++l.version;
  l.start = at;
  l.grid = eventGrid(at + p->plan.phase, p->plan.intervals, p->plan.timing);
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
    raise(world, &peripheral::pduChanged, p);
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
  l.grid.changeFrom(l.grid.indexAfter(now) + after - 1, to);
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
  if (it == list.end()) return;
  gone = std::move(*it);
  list.erase(it);
  --w->subscriptions;
}

}  // namespace tavo::sim
