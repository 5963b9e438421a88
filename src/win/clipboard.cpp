// The clipboard: the log as CF_UNICODETEXT.

#include <windows.h>

#include <cstring>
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

clipboardResult winUi::setClipboard(const std::u16string& text) {
  if (!OpenClipboard(shell().mainWindow)) return clipboardResult::notOpened;
  const clipboardClose closing;

  const size_t bytes = (text.size() + 1) * sizeof(char16_t);
  globalMemory memory(GlobalAlloc(GMEM_MOVEABLE, bytes));
  if (!memory) return clipboardResult::noMemory;
  void* at = GlobalLock(memory.get());
  if (at == nullptr) return clipboardResult::noMemory;
  std::memcpy(at, text.c_str(), bytes);
  GlobalUnlock(memory.get());

  if (!EmptyClipboard() || SetClipboardData(CF_UNICODETEXT, memory.get()) == nullptr) {
    return clipboardResult::notTaken;
  }
  memory.release();  // the clipboard owns it now
  return clipboardResult::done;
}

}  // namespace tavo
