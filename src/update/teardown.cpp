#include "update/teardown.h"

#include <algorithm>

namespace tavo {

std::shared_ptr<teardown> teardownBook::begin(uint64_t address) {
  auto t = std::make_shared<teardown>();
  std::lock_guard lk(mu_);
  open_[address].push_back(t);
  return t;
}

void teardownBook::finished(uint64_t address, const std::shared_ptr<teardown>& t) {
  std::lock_guard lk(mu_);
  auto it = open_.find(address);
  if (it == open_.end()) return;
  std::erase(it->second, t);
  if (it->second.empty()) open_.erase(it);
}

std::optional<std::string> teardownBook::pending(uint64_t address) {
  std::vector<std::shared_ptr<teardown>> list;
  {
    std::lock_guard lk(mu_);
    auto it = open_.find(address);
    if (it == open_.end()) return std::nullopt;
    list = it->second;
  }
  for (const auto& t : list) {
    std::lock_guard lk(t->w.mu);
    if (!t->done) return t->call;
  }
  return std::nullopt;
}

int teardownBook::unfinished(uint64_t address) {
  std::vector<std::shared_ptr<teardown>> list;
  {
    std::lock_guard lk(mu_);
    auto it = open_.find(address);
    if (it != open_.end()) list = it->second;
  }
  return int(std::count_if(list.begin(), list.end(), [](const auto& t) {
    std::lock_guard lk(t->w.mu);
    return !t->done;
  }));
}

}  // namespace tavo

#include "base/format.h"
#include "update/run.h"

namespace tavo {

void closeLink(otaRun& run) {
  if (!run.link) return;
  const otaJob& job = run.job;
  const uint64_t address = job.request.target.Address;
  std::shared_ptr<teardown> t = job.teardowns->begin(address);
  releaseStep calling = [t](const char* call) {
    std::lock_guard lk(t->w.mu);
    t->call = call;
  };
  std::shared_ptr<otaLink> link(std::move(run.link));  // the link lives until it is closed
  job.workers->start(
      [t, address, log = run.logSink(), calling, link, book = job.teardowns, system = job.system]() mutable {
        // In an apartment of its own, as every job: a Close that hangs past the limit outlives the
        // worker's apartment, and what it releases must not outlive every apartment. Should none
        // be had, the link is closed all the same.
        const auto close = [&]() -> Status {
          link->Close(log, calling);
          link.reset();
          return ok();
        };
        if (Status rt = system->withRT(close); !rt && link) close();
        {
          std::lock_guard lk(t->w.mu);
          t->done = true;
        }
        book->finished(address, t);
        clock().wake(t->w);
      });
  std::unique_lock lk(t->w.mu);
  if (clock().waitUntil(t->w, lk, clock().now() + teardownLimit, [&] { return t->done; })) return;
  const std::string call = t->call;
  lk.unlock();
  run.log(fmt("WinRT: освобождение GATT-ресурсов не завершилось за %s: %s не вернул управление", teardownLimit, call));
}

}  // namespace tavo
