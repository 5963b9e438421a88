#pragma once
// Owners of memory that the system allocates for the caller and LocalFree releases.

#include <windows.h>

#include <memory>

namespace tavo {

struct localFree {
  void operator()(void* p) const { LocalFree(p); }
};
template <class T>
using localPtr = std::unique_ptr<T, localFree>;

}  // namespace tavo
