#include "win/paint_gdi.h"

#include "base/text.h"

namespace tavo {
namespace {

HDC makeDC(HDC target) { return target ? CreateCompatibleDC(target) : nullptr; }
HBITMAP makeBitmap(HDC target, HDC mem, int w, int h) {
  return mem && w > 0 && h > 0 ? CreateCompatibleBitmap(target, w, h) : nullptr;
}

}  // namespace

offscreen::offscreen(HDC target, int width, int height)
    : target_(target),
      mem_(makeDC(target)),
      bmp_(makeBitmap(target, mem_.get(), width, height)),
      sel_(mem_.get(), bmp_.get()) {
  if (!sel_.ok()) {
    bmp_.reset();
    mem_.reset();
  }
}

void offscreen::copy(int dstX, int dstY, int x, int y, int w, int h) const {
  if (buffered()) BitBlt(target_, dstX, dstY, w, h, mem_.get(), x, y, SRCCOPY);
}

std::wstring wide(std::string_view utf8) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  const std::u16string s = toUtf16(utf8);
  return std::wstring(s.begin(), s.end());
}

}  // namespace tavo
