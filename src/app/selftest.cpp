#include "app/selftest.h"

#include "ota/selftest.h"
#include "winrt/iid.h"

namespace tavo {

bool selfTest() {
  auto checks = selfTestChecks(eventIIDSelfTest);
  return runSelfTest(checks);
}

}  // namespace tavo
