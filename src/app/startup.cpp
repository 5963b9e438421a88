#include "app/startup.h"

#include <algorithm>

#include "base/format.h"
#include "winrt/platform.h"
#include "winrt/runtime.h"

namespace tavo {

namespace {
constexpr uint32_t kMinSystemDpi = 96;
constexpr uint32_t kMaxSystemDpi = 384;
constexpr int kMinFitDpi = 56;
}  // namespace

std::optional<windowsVersion> runningWindows() {
  osVersionInfo v{.size = sizeof(osVersionInfo)};
  if (platform().RtlGetVersion(&v) != statusSuccess) return std::nullopt;
  return windowsVersion{v.major, v.minor, v.build};
}

std::string windowsRefusal(std::optional<windowsVersion> v) {
  if (!v || v->major > 10 || (v->major == 10 && v->build >= minimumWindowsBuild)) return "";
  return fmt(
      "Эта версия Windows не поддерживается: Windows %d.%d, сборка %d.\nДля обновления по Bluetooth LE нужна "
      "Windows 10 версии 1709 (сборка %d) или новее.\nОбновите Windows и запустите программу снова.",
      v->major, v->minor, v->build, minimumWindowsBuild);
}

Status startWindowsRuntime() {
  if (std::string refusal = windowsRefusal(runningWindows()); !refusal.empty()) return fail(errc::platform, refusal);
  if (Status pinned = pinMTA(); !pinned) return failf("Ошибка инициализации: %w", pinned.error());
  return ok();
}

int acceptedDpi(std::optional<uint32_t> systemDpi) {
  if (systemDpi && *systemDpi >= kMinSystemDpi && *systemDpi <= kMaxSystemDpi) {
    return static_cast<int>(*systemDpi);
  }
  return kDesignDpi;
}

int screenFitDpi(int dpi, int cx, int cy) {
  if (cx <= 100 || cy <= 100) return dpi;
  // The DPI at which 900 x 736 plus the frame fits the screen less 32 pixels across and 80 down.
  // 64-bit products: the metrics come from the system and are not ours to bound.
  const int64_t fw = (96 * int64_t{cx} - 3072) / 916;
  const int64_t fh = (96 * int64_t{cy} - 7680) / 775;
  const int64_t fit = std::min(fw, fh);
  if (fit >= kMinFitDpi && fit < dpi) return static_cast<int>(fit);
  return dpi;
}

extent clientSize(int dpi) { return {scaled(kClientWidth, dpi), scaled(kClientHeight, dpi)}; }

point centredPosition(extent screen, extent window) {
  return {std::max(0, (screen.w - window.w) / 2), std::max(0, (screen.h - window.h) / 2)};
}

}  // namespace tavo
