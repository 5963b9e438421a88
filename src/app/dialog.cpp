#include "app/dialog.h"

#include "app/log.h"
#include "app/session.h"
#include "base/format.h"

namespace tavo {

fileDialogRequest dialogRequest(bool save) {
  fileDialogRequest r;
  r.save = save;
  r.filterIndex = 1;
  if (save) {
    r.title = "Сохранить диагностический журнал";
    r.filter = {{"Текстовый журнал (*.txt)", "*.txt"}, {"Все файлы (*.*)", "*.*"}};
    r.defExt = "txt";
    r.initialName = defaultLogName();
    r.flags =
        0x0008080E;  // OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT
  } else {
    r.title = "Выберите BIN-прошивку";
    r.filter = {{"Firmware BIN (*.bin)", "*.bin"}, {"Все файлы (*.*)", "*.*"}};
    r.defExt = "bin";
    r.flags = 0x0008180C;  // OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY
  }
  return r;
}

Result<std::string> dialog(scannerSession& s, bool save) {
  fileDialogAnswer a = s.ui().fileDialog(dialogRequest(save));
  if (a.code != 0) return failf("Диалог Windows: 0x%X", a.code);
  return a.path;
}

}  // namespace tavo
