#pragma once
// The checks of the built-in protocol self-test (app/selftest.h): identifiers, frame builders and
// checksum.

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace tavo {

// The checks in the order they run; the first that fails ends the test.
struct selfTestCheck {
  std::string name;
  std::function<bool()> run;
};
// identifiers: the identifier check that comes first (eventIIDSelfTest in the program).
std::vector<selfTestCheck> selfTestChecks(std::function<bool()> identifiers);
bool runSelfTest(std::span<const selfTestCheck> checks);

}  // namespace tavo
