#include "win/keys.h"

namespace tavo {

bool handleVersionKey(const MSG&) { return false; }

}  // namespace tavo
