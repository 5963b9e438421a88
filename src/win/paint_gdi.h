#pragma once
// Owners for the GDI objects the painters make, so that every path releases them in reverse
// order, and the off-screen buffer both painters draw into.

#include <windows.h>

#include <string>
#include <string_view>

namespace tavo {

class gdiOwned {
 public:
  explicit gdiOwned(HGDIOBJ h = nullptr) : h_(h) {}
  ~gdiOwned() { reset(); }
  gdiOwned(const gdiOwned&) = delete;
  gdiOwned& operator=(const gdiOwned&) = delete;
  HGDIOBJ get() const { return h_; }
  void reset() {
    if (h_) DeleteObject(h_);
    h_ = nullptr;
  }

 private:
  HGDIOBJ h_;
};

class dcOwned {
 public:
  explicit dcOwned(HDC dc = nullptr) : dc_(dc) {}
  ~dcOwned() { reset(); }
  dcOwned(const dcOwned&) = delete;
  dcOwned& operator=(const dcOwned&) = delete;
  HDC get() const { return dc_; }
  void reset() {
    if (dc_) DeleteDC(dc_);
    dc_ = nullptr;
  }

 private:
  HDC dc_;
};

// Selects an object into a DC for the scope and puts the previous one back.
class selection {
 public:
  selection(HDC dc, HGDIOBJ obj) : dc_(dc), old_(dc && obj ? SelectObject(dc, obj) : nullptr) {}
  ~selection() { reset(); }
  selection(const selection&) = delete;
  selection& operator=(const selection&) = delete;
  bool ok() const { return old_ != nullptr && old_ != HGDI_ERROR; }
  void reset() {
    if (ok()) SelectObject(dc_, old_);
    old_ = nullptr;
  }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// A memory bitmap of the given size compatible with `target`. When any step of making it fails,
// what was made is released and drawing goes straight to `target`.
class offscreen {
 public:
  offscreen(HDC target, int width, int height);
  ~offscreen() = default;  // reselects the old bitmap, deletes the bitmap, then the DC
  offscreen(const offscreen&) = delete;
  offscreen& operator=(const offscreen&) = delete;

  bool buffered() const { return sel_.ok(); }
  HDC dc() const { return buffered() ? mem_.get() : target_; }
  // Copies (x, y, w, h) of the buffer to (dstX, dstY) of the target; nothing when unbuffered.
  void copy(int dstX, int dstY, int x, int y, int w, int h) const;

 private:
  HDC target_;
  dcOwned mem_;
  gdiOwned bmp_;
  selection sel_;
};

// UTF-8 -> NUL-terminated UTF-16 for the W functions.
std::wstring wide(std::string_view utf8);

}  // namespace tavo
