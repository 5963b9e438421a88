#pragma once
// Opening an endpoint by ID, first as an association endpoint, then once more with the plain
// call; pairing and unpairing word their failures differently.

#include <string>

#include "base/clock.h"
#include "base/error.h"
#include "base/sinks.h"
#include "winrt/com.h"

namespace tavo {

struct openTexts {
  const char* retryLog;     // "%v" of the first failure
  const char* retryWrap;    // wraps the retry's failure; nullptr: returned unchanged
  const char* notReturned;  // neither call gave an object
};

Result<comRef> openEndpoint(const std::string& id, Duration limit, const LogSink& log, const openTexts& texts);

}  // namespace tavo
