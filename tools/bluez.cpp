#include "bluez.h"

#include <unistd.h>

#include "bluez/ops.h"

namespace tavo {

std::string bluezPlatform::hostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

std::shared_ptr<platformOps> bluezPlatform::ops() { return std::make_shared<bluez::bluezOps>(adapter_); }

}  // namespace tavo
