// DLLs taken from System32 only: where they come from, what a missing DLL or function gives, and
// that the owner frees what it loaded.

#include "win/dlls.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>

namespace {

using tickCount = DWORD(WINAPI*)();

std::wstring lower(std::wstring s) {
  for (wchar_t& c : s) c = wchar_t(std::towlower(c));
  return s;
}

std::wstring modulePath(HMODULE m) {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(m, path, MAX_PATH);
  return lower(std::wstring(path, n));
}

std::wstring system32() {
  wchar_t dir[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  return lower(std::wstring(dir, n)) + L"\\";
}

TEST(Dlls, TheSearchIsRestrictedToSystem32) { EXPECT_TRUE(tavo::loadDllsFromSystem32Only()); }

TEST(Dlls, ADllComesFromSystem32) {
  const tavo::systemDll d(L"cfgmgr32.dll");
  ASSERT_TRUE(d);
  EXPECT_EQ(modulePath(d.get()), system32() + L"cfgmgr32.dll");
}

TEST(Dlls, AMissingDllOrFunctionIsNull) {
  const tavo::systemDll missing(L"tavo-no-such-library.dll");
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.proc<tickCount>("GetTickCount"), nullptr);
  const tavo::systemDll kernel(L"kernel32.dll");
  ASSERT_TRUE(kernel);
  EXPECT_EQ(kernel.proc<tickCount>("TavoNoSuchFunction"), nullptr);
  ASSERT_NE(kernel.proc<tickCount>("GetTickCount"), nullptr);
  EXPECT_GT(kernel.proc<tickCount>("GetTickCount")(), 0u);
}

// cfgmgr32 is nothing this test program imports: it is in the process only while an owner holds
// it, and a move hands it over without loading or freeing it again.
TEST(Dlls, TheOwnerFreesWhatItLoaded) {
  ASSERT_EQ(GetModuleHandleW(L"cfgmgr32.dll"), nullptr);
  {
    tavo::systemDll first(L"cfgmgr32.dll");
    ASSERT_TRUE(first);
    tavo::systemDll second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_NE(GetModuleHandleW(L"cfgmgr32.dll"), nullptr);
    tavo::systemDll third;
    third = std::move(second);
    EXPECT_TRUE(third);
    EXPECT_NE(GetModuleHandleW(L"cfgmgr32.dll"), nullptr);
  }
  EXPECT_EQ(GetModuleHandleW(L"cfgmgr32.dll"), nullptr);
}

}  // namespace
