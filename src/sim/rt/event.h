#pragma once
// The subscriber list of a fake's event (Received, ValueChanged, Added, PairingRequested...):
// add_ takes the handler's reference the way Windows does (QueryInterface for the handler
// interface, refused if the handler does not implement it), remove_ gives it back, and raise
// calls every handler's Invoke outside the list's lock, as Windows calls handlers from its own
// threads (use simClock::schedule to raise at a simulated time).

#include <cstdint>
#include <mutex>
#include <vector>

#include "winrt/com.h"
#include "winrt/guid.h"
#include "winrt/platform.h"

namespace tavo::sim {

class eventSource {
 public:
  explicit eventSource(const guid& handlerIID) : iid_(handlerIID) {}
  ~eventSource();  // releases the handlers still subscribed
  eventSource(const eventSource&) = delete;
  eventSource& operator=(const eventSource&) = delete;

  // For the fake's add_ entry: the HRESULT to return and the token.
  HRESULT add(void* handler, int64_t* token);
  // For remove_: an unknown token is ignored (S_OK), as Windows does.
  HRESULT remove(int64_t token);
  // Invokes every subscribed handler with (sender, args); returns how many were called.
  int raise(void* sender, void* args);
  int count();
  // Releases every handler (a stopped watcher, a closed device).
  void clear();

 private:
  struct entry {
    int64_t token;
    void* handler;
  };
  std::mutex mu_;
  guid iid_;
  int64_t next_ = 1;
  std::vector<entry> handlers_;
};

// Invoke of a TypedEventHandler (slot 3), as the platform calls it.
HRESULT invokeHandler(void* handler, void* sender, void* args);

}  // namespace tavo::sim
