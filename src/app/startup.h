#pragma once
// Start-up: the Windows the program runs on, the process's hold on the multithreaded apartment,
// the DPI the window layout is scaled to, and where the window goes.

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/geometry.h"

namespace tavo {

// The oldest Windows the update runs on: Windows 10 version 1709 (build 16299). The OTA link opens
// through IBluetoothLEDevice4 (build 16299) and GattSession (build 15063); on an older Windows it
// would fail three times with a bare E_NOINTERFACE.
inline constexpr uint32_t minimumWindowsBuild = 16299;

struct windowsVersion {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
};

// The Windows the process runs on, as RtlGetVersion tells it (the manifest cannot make it lie, as it
// makes GetVersionEx); nullopt when it cannot be read.
std::optional<windowsVersion> runningWindows();

// The operator's text refusing to run on `v`; "" on Windows 10 version 1709 or later, and when the
// version is unknown (the link's own errors then still tell).
std::string windowsRefusal(std::optional<windowsVersion> v);

// What a program needs before its first Windows Runtime job, once, at start-up: a Windows new
// enough for the link (else the refusal), and the multithreaded apartment pinned for the life of
// the process (pinMTA). The error's text is the operator's.
Status startWindowsRuntime();

// The system DPI when the layout supports it (96..384); otherwise, or when unknown, 96.
int acceptedDpi(std::optional<uint32_t> systemDpi);

// Lowers `dpi` so that the client area plus frame fits the cx x cy screen with a margin.
// Never raises it; a fit below 56 DPI, or a screen of 100 pixels or less, leaves it as it is.
int screenFitDpi(int dpi, int cx, int cy);

struct extent {
  int w = 0;
  int h = 0;
  bool operator==(const extent&) const = default;
};

struct point {
  int x = 0;
  int y = 0;
  bool operator==(const point&) const = default;
};

// The client area in device pixels at `dpi`.
extent clientSize(int dpi);

// The window of outer size `window` centred on a screen of size `screen`; a window larger than
// the screen goes to its top-left corner.
point centredPosition(extent screen, extent window);

}  // namespace tavo
