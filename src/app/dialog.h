#pragma once
// The common file dialogs: the firmware image to open, the log file to save.

#include <string>

#include "app/ui.h"
#include "base/error.h"

namespace tavo {

struct scannerSession;

fileDialogRequest dialogRequest(bool save);
// The chosen path; an empty path when the operator cancelled; an error when the dialog failed.
Result<std::string> dialog(scannerSession& s, bool save);

}  // namespace tavo
