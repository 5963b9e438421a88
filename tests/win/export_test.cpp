// The artwork exported into a folder whose name is not in the ANSI code page, as an operator's
// user folder often is (C:\Users\Оператор): every file is written by its name, through the wide
// file functions. A narrow fopen of the UTF-8 name would read it in the ANSI code page (Wine here:
// 1252; a Russian PC: 1251) and miss the folder.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "base/path.h"
#include "render/export.h"

namespace tavo {
namespace {

// The names in a folder, read with the wide API, as UTF-8.
std::set<std::string> namesIn(const std::wstring& folder) {
  std::set<std::string> names;
  WIN32_FIND_DATAW d{};
  HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring n = d.cFileName;
    if (n == L"." || n == L"..") continue;
    char buf[MAX_PATH * 3];
    const int len = WideCharToMultiByte(CP_UTF8, 0, n.c_str(), int(n.size()), buf, sizeof buf, nullptr, nullptr);
    names.insert(std::string(buf, size_t(len)));
  } while (FindNextFileW(h, &d));
  FindClose(h);
  return names;
}

TEST(Export, IntoAFolderNamedInCyrillic) {
  // What the test is about: the ANSI code page cannot spell the folder's name.
  ASSERT_NE(GetACP(), UINT(CP_UTF8));
  const std::string root = ::testing::TempDir() + "tavo-экспорт";
  const std::string dir = root + "\\Проверка штрихкодов";
  std::error_code ec;
  std::filesystem::remove_all(utf8Path(root), ec);

  auto written = exportArtwork(dir);
  ASSERT_TRUE(written) << written.error().text;
  ASSERT_EQ(written->size(), 8u);
  const std::set<std::string> want = {
      "SORNVAL_CODE128_SX32.png", "SORNVAL_CODE128_SX0F.png", "SORNVAL_CODE128_SX00.png", "sornval-mark.png",
      "SORNVAL_CODE128_SX32.svg", "SORNVAL_CODE128_SX0F.svg", "SORNVAL_CODE128_SX00.svg", "SORNVAL_CODE128_A4.svg"};
  EXPECT_EQ(namesIn(utf8Path(dir).wstring()), want);
  for (const std::string& p : *written) EXPECT_GT(std::filesystem::file_size(utf8Path(p)), 1000u) << p;
  std::filesystem::remove_all(utf8Path(root), ec);
}

}  // namespace
}  // namespace tavo
