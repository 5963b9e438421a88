#pragma once
// The built-in protocol self-test: identifiers, frame builders and checksum, run at every start
// and alone with --self-test.

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace tavo {

bool selfTest();

// The checks in the order they run; the first that fails ends the test.
struct selfTestCheck {
  std::string name;
  std::function<bool()> run;
};
// identifiers: the identifier check that comes first (eventIIDSelfTest in the program).
std::vector<selfTestCheck> selfTestChecks(std::function<bool()> identifiers);
bool runSelfTest(std::span<const selfTestCheck> checks);

}  // namespace tavo
