#include "app/startup.h"

#include <gtest/gtest.h>

#include "app/selftest.h"
#include "sim/rt/gtest.h"
#include "sim/rt/runtime.h"

namespace tavo {
namespace {

TEST(SelfTest, Passes) { EXPECT_TRUE(selfTest()); }

std::string refusalFor(uint32_t major, uint32_t minor, uint32_t build) {
  return "Эта версия Windows не поддерживается: Windows " + std::to_string(major) + "." + std::to_string(minor) +
         ", сборка " + std::to_string(build) +
         ".\nДля обновления по Bluetooth LE нужна Windows 10 версии 1709 (сборка 16299) или новее.\nОбновите "
         "Windows и запустите программу снова.";
}

TEST(WindowsRefusal, BelowWindows10Version1709) {
  struct Case {
    std::optional<windowsVersion> v;
    bool refused;
  } cases[] = {
      {windowsVersion{6, 1, 7601}, true},    // Windows 7 SP1
      {windowsVersion{6, 3, 9600}, true},    // Windows 8.1
      {windowsVersion{10, 0, 10240}, true},  // Windows 10 1507
      {windowsVersion{10, 0, 14393}, true},  // 1607 (LTSB 2016): no IBluetoothLEDevice4, no GattSession
      {windowsVersion{10, 0, 15063}, true},  // 1703: GattSession, no IBluetoothLEDevice4
      {windowsVersion{10, 0, 16298}, true},
      {windowsVersion{10, 0, 16299}, false},  // 1709
      {windowsVersion{10, 0, 19045}, false},  // 22H2
      {windowsVersion{10, 0, 26100}, false},  // Windows 11 24H2
      {windowsVersion{11, 0, 100}, false},    // a later major version
      {std::nullopt, false},                  // unknown: the link's own errors tell
  };
  for (const Case& c : cases) {
    const std::string want = c.refused ? refusalFor(c.v->major, c.v->minor, c.v->build) : "";
    EXPECT_EQ(windowsRefusal(c.v), want) << (c.v ? c.v->build : 0);
  }
}

class WindowsRuntimeStart : public sim::simTest {
 protected:
  WindowsRuntimeStart() : simTest(sim::simEnv::noClock) {}
};

// Refused before anything is pinned; pinned once otherwise, so that no apartment's end is the last.
TEST_F(WindowsRuntimeStart, RefusesAnOldWindowsAndPinsTheMTAOnANewOne) {
  struct Case {
    uint32_t build;
    bool started;
  } cases[] = {{14393, false}, {16299, true}, {22631, true}};
  for (const Case& c : cases) {
    sim::resetRuntime();
    sim::setWindowsVersion(10, 0, c.build);
    EXPECT_EQ(runningWindows().value().build, c.build);
    const Status s = startWindowsRuntime();
    EXPECT_EQ(s.has_value(), c.started) << c.build;
    EXPECT_EQ(sim::mtaPinCount(), c.started ? 1 : 0) << c.build;
    if (!s) {
      EXPECT_EQ(s.error().text, refusalFor(10, 0, c.build));
    }
  }
}

TEST(WindowsRuntimeStartUninstalled, AFailedPinIsAnInitialisationError) {
  // The failing table (no platform installed): the version is unknown, the pin fails.
  const platformTable* prev = setPlatform(nullptr);
  EXPECT_EQ(runningWindows().has_value(), false);
  EXPECT_EQ(startWindowsRuntime().error().text, "Ошибка инициализации: CoIncrementMTAUsage: HRESULT 0x80004001");
  setPlatform(prev);
}

TEST(AcceptedDpi, TakesTheSystemValueOnlyInTheSupportedRange) {
  struct Case {
    std::optional<uint32_t> system;
    int want;
  } cases[] = {
      {std::nullopt, 96}, {0, 96}, {95, 96}, {96, 96}, {120, 120}, {144, 144}, {384, 384}, {385, 96}, {0xFFFFFFFFu, 96},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(acceptedDpi(c.system), c.want) << (c.system ? *c.system : 0);
  }
}

TEST(ScreenFitDpi, LowersTheDpiUntilTheWindowFits) {
  struct Case {
    int dpi, cx, cy, want;
  } cases[] = {
      {120, 1920, 1080, 120},  // fit 123 is not below 120
      {144, 1920, 1080, 123},  // min(197, 123)
      {96, 1920, 1080, 96},
      {96, 1280, 720, 79},  // fw 130, fh 79
      {96, 1366, 768, 85},
      {96, 800, 600, 64},
      {96, 1280, 800, 89},
      {96, 640, 480, 96},  // fh 49 is below the smallest fitted DPI
      {96, 101, 101, 96},  // negative fits are ignored
      {96, 100, 720, 96},  // no fit on a screen of 100 pixels or less
      {96, 1280, 100, 96},
      {96, 0, 0, 96},
      {384, 3840, 2160, 257},  // a 4K screen at 400 %: min(399, 257)
      // Each fit exactly a whole DPI and one step short of it: 96 * 948 - 3072 = 96 * 916 and
      // 96 * 855 - 7680 = 96 * 775; 96 * 1299 - 7680 = 150 * 775 + 774.
      {120, 948, 3000, 96},
      {120, 947, 3000, 95},
      {120, 3000, 855, 96},
      {120, 3000, 854, 95},
      {384, 4000, 1299, 150},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(screenFitDpi(c.dpi, c.cx, c.cy), c.want) << c.dpi << " " << c.cx << "x" << c.cy;
  }
}

TEST(ScreenFitDpi, SmallestFitIsAccepted) {
  // fh = (96 * cy - 7680) / 775 is 56 from cy = 533 on, 55 below it.
  EXPECT_EQ(screenFitDpi(96, 1920, 533), 56);
  EXPECT_EQ(screenFitDpi(96, 1920, 532), 96);
}

TEST(Scaled, RoundsToTheNearestPixel) {
  struct Case {
    int v, dpi, want;
  } cases[] = {
      {900, 96, 900},   {736, 96, 736}, {900, 79, 741}, {736, 79, 606}, {900, 120, 1125},
      {736, 144, 1104}, {1, 120, 1},    {2, 120, 3},    {5, 56, 3},     {0, 384, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(scaled(c.v, c.dpi), c.want) << c.v << " @" << c.dpi;
}

TEST(ClientSize, IsTheDesignAreaScaled) {
  EXPECT_EQ(clientSize(96), (extent{900, 736}));
  EXPECT_EQ(clientSize(79), (extent{741, 606}));
}

TEST(CentredPosition, CentresAndClampsToTheTopLeft) {
  struct Case {
    extent screen, window;
    point want;
  } cases[] = {
      {{1920, 1080}, {906, 765}, {507, 157}}, {{1280, 800}, {1281, 801}, {0, 0}},  // one pixel too large: -1 / 2 is 0
      {{640, 480}, {906, 765}, {0, 0}},       {{1280, 720}, {747, 635}, {266, 42}}, {{1000, 700}, {1200, 600}, {0, 50}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(centredPosition(c.screen, c.window), c.want) << c.window.w << "x" << c.window.h;
  }
}

}  // namespace
}  // namespace tavo
