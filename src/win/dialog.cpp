// The common file dialogs of the main window.

#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "win/libs.h"
#include "win/seam.h"
#include "win/shell.h"

namespace tavo {

namespace {
constexpr size_t kFileBuffer = 32768;  // UTF-16 units, the terminating NUL included
}  // namespace

std::wstring dialogFilter(const fileDialogRequest& request) {
  std::wstring f;
  for (const auto& [description, pattern] : request.filter) {
    f += u(description);
    f += L'\0';
    f += u(pattern);
    f += L'\0';
  }
  f += L'\0';
  return f;
}

fileDialogAnswer winUi::fileDialog(const fileDialogRequest& request) {
  const std::wstring filter = dialogFilter(request);
  const std::wstring title = u(request.title);
  const std::wstring defExt = u(request.defExt);
  std::vector<wchar_t> file(kFileBuffer, L'\0');
  const std::wstring initial = u(request.initialName);
  std::copy_n(initial.begin(), std::min(initial.size(), kFileBuffer - 1), file.begin());

  OPENFILENAMEW ofn{};
  static_assert(sizeof(OPENFILENAMEW) == 152);
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = shell().mainWindow;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = DWORD(request.filterIndex);
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = DWORD(kFileBuffer);
  ofn.lpstrTitle = title.c_str();
  ofn.Flags = request.flags;
  ofn.lpstrDefExt = defExt.c_str();

  const BOOL chosen = request.save ? getSaveFileNameW(&ofn) : getOpenFileNameW(&ofn);
  if (chosen) return {narrow(std::wstring(file.data())), 0};
  return {std::string(), uint32_t(commDlgExtendedError())};
}

}  // namespace tavo
