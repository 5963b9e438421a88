#include "app/browse.h"

#include "app/actions.h"
#include "app/controls.h"
#include "app/dialog.h"
#include "app/log.h"
#include "app/session.h"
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

void browse(scannerSession& s) {
  if (!currentActions(s).browse) return;
  auto path = dialog(s, false);
  if (!path) {
    box(s, path.error().text, mb::iconError);
    return;
  }
  if (path->empty()) return;
  auto size = acceptFirmwareFile(*path);
  if (!size) {
    box(s, firmwareRefusal, mb::iconWarning);
    return;
  }
  s.app.firmwarePath = *path;
  s.app.firmwareSize = int64_t(*size);
  set(s, ctl::firmwarePath, *path);
  set(s, ctl::firmwareInfo, firmwareInfoLine(*path, s.app.firmwareSize));
  appendLog(s, fmt("BIN: %s (%d bytes)", *path, s.app.firmwareSize));
  refresh(s);
}

}  // namespace tavo
