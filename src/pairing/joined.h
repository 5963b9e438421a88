#pragma once
// Several errors reported as one: their texts one per line.

#include <optional>
#include <vector>

#include "base/error.h"

namespace tavo {

// nullopt when there is none; a single error unchanged.
std::optional<Error> joinErrors(const std::vector<Error>& errs);
std::optional<Error> joinErrors(const std::optional<Error>& a, const std::optional<Error>& b);

}  // namespace tavo
