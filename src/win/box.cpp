#include "win/box.h"

#include <string>

#include "base/format.h"
#include "base/text.h"
#include "win/local.h"
#include "win/paint_gdi.h"
#include "win/shell.h"

namespace tavo {

int programBox(std::string_view text, UINT flags) {
  return MessageBoxW(shell().mainWindow, wide(text).c_str(), wide(kProgramTitle).c_str(), flags);
}

Error systemError(DWORD code) {
  wchar_t* raw = nullptr;
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  const localPtr<wchar_t> buf(raw);
  if (n == 0 || !buf) return errorf("системная ошибка %d", static_cast<uint32_t>(code));
  std::u16string text(buf.get(), buf.get() + n);
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n')) text.pop_back();
  return makeError(toUtf8(text));
}

Error lastError() { return systemError(GetLastError()); }

}  // namespace tavo
