#pragma once
// Rectangles and the layout's scaling: every coordinate and size v of the layout is designed at
// 96 DPI and used as (v * D + 48) / 96; rectangles are scaled corner by corner.

namespace tavo {

// The window's client area in 96-DPI design units.
inline constexpr int kDesignDpi = 96;
inline constexpr int kClientWidth = 900;
inline constexpr int kClientHeight = 736;

struct rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  constexpr int width() const { return right - left; }
  constexpr int height() const { return bottom - top; }
  friend constexpr bool operator==(const rect&, const rect&) = default;
};

constexpr int scaled(int v, int dpi) { return (v * dpi + 48) / 96; }
// (x, y, w, h) in 96-DPI units -> device pixels.
constexpr rect scaledRect(int x, int y, int w, int h, int dpi) {
  return {scaled(x, dpi), scaled(y, dpi), scaled(x + w, dpi), scaled(y + h, dpi)};
}
constexpr rect scaledRect(const rect& r, int dpi) {
  return {scaled(r.left, dpi), scaled(r.top, dpi), scaled(r.right, dpi), scaled(r.bottom, dpi)};
}

}  // namespace tavo
