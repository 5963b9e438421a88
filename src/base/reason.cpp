#include "base/reason.h"

#include "base/format.h"

namespace tavo {

std::string reasonText(const std::error_code& ec) {
  const std::error_condition c = ec.default_error_condition();
  if (c.category() == std::generic_category()) return c.message();
  return fmt("%s error %d", ec.category().name(), ec.value());
}

}  // namespace tavo
