// Windows 10 before version 1903 takes no activeCodePage from the manifest: the ANSI code page is
// the system's, CP1251 on a Russian PC, and what the C++ runtime says in it (a system error's words,
// through FormatMessageA) is no UTF-8. This test runs in a Russian locale (ctest sets LANG; Wine then
// takes CP1251 and says its errors in Russian), as such a PC would: the program's texts that carry a
// system error's reason stay UTF-8.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "app/log.h"
#include "base/path.h"
#include "base/reason.h"
#include "base/text.h"

namespace tavo {
namespace {

bool validUtf8(const std::string& s) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), int(s.size()), nullptr, 0) > 0 || s.empty();
}

TEST(CodePage, ARussianAnsiCodePage) {
  ASSERT_EQ(GetACP(), 1251u) << "the test is meant for a Russian locale";
  // What the runtime itself says there.
  EXPECT_FALSE(validUtf8(std::error_code(ERROR_ACCESS_DENIED, std::system_category()).message()));
}

TEST(CodePage, SystemErrorsAreToldInUTF8) {
  for (DWORD code : {ERROR_ACCESS_DENIED, ERROR_FILE_NOT_FOUND, ERROR_DISK_FULL, ERROR_USER_MAPPED_FILE}) {
    const std::string why = reasonText(std::error_code(int(code), std::system_category()));
    EXPECT_TRUE(validUtf8(why)) << code;
    EXPECT_FALSE(why.empty()) << code;
  }
}

// A file saved in place of a folder of the same name: the move fails, and the error names the
// reason in UTF-8. (The names are ASCII: Wine in a Russian locale that the Unix system lacks cannot
// spell Cyrillic file names; the program's wide file names are win_export_test's.)
TEST(CodePage, AFailedReplaceSaysWhyInUTF8) {
  const std::string root = ::testing::TempDir() + "tavo-code-page";
  std::error_code ec;
  std::filesystem::remove_all(utf8Path(root), ec);
  const std::string target = root + "\\log.txt";
  std::error_code made;
  std::filesystem::create_directories(utf8Path(target + "\\taken"), made);
  ASSERT_TRUE(std::filesystem::is_directory(utf8Path(target + "\\taken"))) << made.value() << " " << root;
  const Status st = replaceFile(target, "журнал", writeFile);
  ASSERT_FALSE(st);
  EXPECT_TRUE(validUtf8(st.error().text)) << st.error().text;
  EXPECT_TRUE(st.error().text.starts_with("rename " + target + ": ")) << st.error().text;
  std::filesystem::remove_all(utf8Path(root), ec);
}

}  // namespace
}  // namespace tavo
