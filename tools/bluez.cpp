#include "bluez.h"

#include <unistd.h>

#include "bluez/ops.h"

namespace tavo {

std::string bluezPlatform::hostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

platformParts bluezPlatform::platform() { return bluez::bluezPlatform(adapter_); }

}  // namespace tavo
