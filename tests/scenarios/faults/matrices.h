#pragma once
// The catalogue faults each fault matrix injects, so that one test can see that every fault of
// the catalogue is reached by some row.

#include <string>
#include <vector>

namespace tavo::test {

std::vector<std::string> updateMatrixFaults();
std::vector<std::string> searchMatrixFaults();
std::vector<std::string> pairingMatrixFaults();
std::vector<std::string> teardownMatrixFaults();

}  // namespace tavo::test
