#pragma once
// The key filter of the version field, run on every message before dialog navigation.

#include <windows.h>

namespace tavo {

// True when the message was consumed and must not be dispatched.
bool handleVersionKey(const MSG& message);

}  // namespace tavo
