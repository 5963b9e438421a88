#include "base/error.h"

namespace tavo {

bool Error::has(std::string_view t) const {
  for (const Error* e = this; e; e = e->cause.get())
    if (e->text == t) return true;
  return false;
}

}  // namespace tavo
