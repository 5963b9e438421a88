#include "app/teardown.h"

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
