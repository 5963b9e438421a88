// The entry points the platform seam gained for start-up, on Windows itself (Wine here): the MTA
// pinned through combase, and the version of Windows from ntdll.

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <thread>

#include "app/startup.h"
#include "win/platform/real.h"
#include "winrt/runtime.h"

namespace tavo {
namespace {

// Once pinned, the MTA outlives every thread's own apartment: a thread outside any apartment is in
// the implicit MTA after a job joined and left it, where without the pin it would be in none.
TEST(RealPlatform, TheMTAIsPinnedThroughCombase) {
  const scopedPlatform use(windowsPlatform());
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  std::thread([&] { EXPECT_EQ(CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED); }).join();
  mtaCookie cookie = nullptr;
  ASSERT_EQ(windowsPlatform().CoIncrementMTAUsage(&cookie), hresult::ok);
  EXPECT_NE(cookie, nullptr);
  std::thread([&] {
    EXPECT_TRUE(withRT([] { return ok(); }));
    EXPECT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
    EXPECT_EQ(type, APTTYPE_MTA);
    EXPECT_EQ(qualifier, APTTYPEQUALIFIER_IMPLICIT_MTA);
  }).join();
}

// The test prefix is a Windows 10 one (scripts/wine-env.sh), new enough for the link; ntdll says
// so whatever the executable's manifest declares.
TEST(RealPlatform, WindowsVersionFromNtdll) {
  osVersionInfo v{.size = sizeof v};
  ASSERT_EQ(windowsPlatform().RtlGetVersion(&v), statusSuccess);
  EXPECT_EQ(v.major, 10u);
  EXPECT_GE(v.build, minimumWindowsBuild);
  EXPECT_EQ(v.platformId, 2u);  // VER_PLATFORM_WIN32_NT
  const scopedPlatform use(windowsPlatform());
  EXPECT_EQ(windowsRefusal(runningWindows()), "");
}

}  // namespace
}  // namespace tavo
