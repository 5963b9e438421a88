#include "app/browse.h"

#include "app/actions.h"
#include "app/controls.h"
#include "app/dialog.h"
#include "app/log.h"
#include "app/state.h"
#include "base/format.h"
#include "ota/firmware.h"

namespace tavo {

std::string_view baseName(std::string_view path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string firmwareInfoLine(std::string_view path, int64_t size) {
  return fmt("%s  |  %d байт (%.2f КиБ)", baseName(path), size, double(size) / 1024.0);
}

void browse() {
  if (!currentActions().browse) return;
  auto path = dialog(false);
  if (!path) {
    box(path.error().text, mb::iconError);
    return;
  }
  if (path->empty()) return;
  auto size = acceptFirmwareFile(*path);
  if (!size) {
    box(firmwareRefusal, mb::iconWarning);
    return;
  }
  auto& s = app();
  s.firmwarePath = *path;
  s.firmwareSize = int64_t(*size);
  set(ctl::firmwarePath, *path);
  set(ctl::firmwareInfo, firmwareInfoLine(*path, s.firmwareSize));
  appendLog(fmt("BIN: %s (%d bytes)", *path, s.firmwareSize));
  refresh();
}

}  // namespace tavo
