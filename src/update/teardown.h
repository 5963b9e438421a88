#pragma once
// The link teardowns of a session that have not returned yet, by device address. A teardown may
// outlive the worker (and the session) that started it: Windows can hang inside a release call.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"

namespace tavo {

// One teardown: done once its release calls all returned; `call` names the one it is in.
struct teardown {
  Waitable w;
  bool done = false;  // under w.mu
  std::string call;   // under w.mu
};

class teardownBook {
 public:
  // A new teardown of the address's link, counted until finished() is called for it.
  std::shared_ptr<teardown> begin(uint64_t address);
  void finished(uint64_t address, const std::shared_ptr<teardown>& t);
  // The release call of the oldest unfinished teardown of the address's links, if one is left.
  std::optional<std::string> pending(uint64_t address);
  // How many teardowns of the address's links have not returned.
  int unfinished(uint64_t address);

 private:
  std::mutex mu_;
  std::map<uint64_t, std::vector<std::shared_ptr<teardown>>> open_;
};

}  // namespace tavo
