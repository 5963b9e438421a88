// The clipboard: the log as CF_UNICODETEXT.

#include <windows.h>

#include <memory>

#include "win/seam.h"
#include "win/shell.h"

namespace tavo {

namespace {

// Closes the clipboard that was opened, on every way out.
struct clipboardClose {
  clipboardClose() = default;
  clipboardClose(const clipboardClose&) = delete;
  clipboardClose& operator=(const clipboardClose&) = delete;
  ~clipboardClose() { CloseClipboard(); }
};

struct globalFree {
  void operator()(void* memory) const { GlobalFree(memory); }
};
// Global memory that is ours until the clipboard takes it.
using globalMemory = std::unique_ptr<void, globalFree>;

}  // namespace

// The text is converted into the clipboard's memory before the clipboard is opened: converting a
// large log takes a while, and no other program can use the clipboard while it is open.
clipboardResult winUi::setClipboard(std::string_view utf8) {
  const size_t units = clipboardUnits(utf8);
  globalMemory memory(GlobalAlloc(GMEM_MOVEABLE, (units + 1) * sizeof(char16_t)));
  if (!memory) return clipboardResult::noMemory;
  auto* at = static_cast<char16_t*>(GlobalLock(memory.get()));
  if (at == nullptr) return clipboardResult::noMemory;
  writeClipboardUnits(utf8, at);
  at[units] = 0;
  GlobalUnlock(memory.get());

  if (!OpenClipboard(shell().mainWindow)) return clipboardResult::notOpened;
  const clipboardClose closing;
  if (!EmptyClipboard() || SetClipboardData(CF_UNICODETEXT, memory.get()) == nullptr) {
    return clipboardResult::notTaken;
  }
  memory.release();  // the clipboard owns it now
  return clipboardResult::done;
}

}  // namespace tavo
