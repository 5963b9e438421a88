// Why a system call failed, in words of no code page: the words of the error's generic condition,
// as the C runtime's strerror has them (on Windows the runtime's own words for a system error come
// in the ANSI code page; tests/win/code_page_test.cpp runs them on a Russian one).

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "base/reason.h"

namespace tavo {
namespace {

TEST(Reason, SystemErrorsInTheWordsOfTheirCondition) {
  struct {
    int code;  // a system error: a Windows error code on Windows, errno elsewhere
    int condition;
  } cases[] = {
#ifdef _WIN32
      {5, EACCES},    // ERROR_ACCESS_DENIED
      {2, ENOENT},    // ERROR_FILE_NOT_FOUND
      {112, ENOSPC},  // ERROR_DISK_FULL
      {183, EEXIST},  // ERROR_ALREADY_EXISTS
#else
      {EACCES, EACCES},
      {ENOENT, ENOENT},
      {ENOSPC, ENOSPC},
      {EEXIST, EEXIST},
#endif
  };
  for (const auto& k : cases) {
    const std::string why = reasonText(std::error_code(k.code, std::system_category()));
    EXPECT_EQ(why, std::generic_category().message(k.condition)) << k.code;
    EXPECT_TRUE(std::ranges::all_of(why, [](char c) { return uint8_t(c) < 0x80; })) << why;
    EXPECT_EQ(reasonText(std::error_code(k.condition, std::generic_category())), why);
  }
}

#ifdef _WIN32
// A Windows error without an errno of its own is named by its number.
TEST(Reason, AWindowsErrorWithoutACondition) {
  EXPECT_EQ(reasonText(std::error_code(1224, std::system_category())), "system error 1224");  // ERROR_USER_MAPPED_FILE
}
#endif

}  // namespace
}  // namespace tavo
