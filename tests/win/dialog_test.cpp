// The common file dialogs as the Win32 Ui shows them, answered from inside their modal loop.
// They are real windows on the display, so this runs apart from the other Ui tests.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/dialog.h"
#include "win/seam.h"

#include "hidden.h"

namespace tavo {
namespace {

using fileDialogs = hiddenWindow;

// Answers the next file dialog from inside its modal loop: records its title and file name,
// then types `answer` (or cancels when empty).
struct dialogScript {
  std::wstring answer;
  std::wstring title;
  std::wstring name;
  bool seen = false;
};
dialogScript* gScript = nullptr;

BOOL CALLBACK findDialog(HWND w, LPARAM p) {
  wchar_t cls[16] = {};
  GetClassNameW(w, cls, 16);
  if (std::wstring_view(cls) == L"#32770" && IsWindowVisible(w)) {
    *reinterpret_cast<HWND*>(p) = w;
    return FALSE;
  }
  return TRUE;
}

void CALLBACK answerDialog(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), findDialog, reinterpret_cast<LPARAM>(&dialog));
  if (dialog == nullptr || gScript->seen) return;
  gScript->seen = true;
  KillTimer(nullptr, timer);
  gScript->title = windowText(dialog);
  constexpr int kFileNameBox = 0x47C;  // the file name field of the explorer-style dialog
  gScript->name = windowText(GetDlgItem(dialog, kFileNameBox));
  if (gScript->answer.empty()) {
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  } else {
    SetDlgItemTextW(dialog, kFileNameBox, gScript->answer.c_str());
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  }
}

fileDialogAnswer runDialog(const fileDialogRequest& request, dialogScript& script) {
  gScript = &script;
  SetTimer(nullptr, 0, 200, answerDialog);
  return windowsUi().fileDialog(request);
}

TEST_F(fileDialogs, CancelledSaveDialogGivesNoPathAndNoError) {
  dialogScript script;
  const fileDialogRequest request = dialogRequest(true);
  const fileDialogAnswer a = runDialog(request, script);
  ASSERT_TRUE(script.seen);
  EXPECT_EQ(a.path, "");
  EXPECT_EQ(a.code, 0u);
  EXPECT_EQ(narrow(script.title), "Сохранить диагностический журнал");
  EXPECT_EQ(narrow(script.name), request.initialName);
}

TEST_F(fileDialogs, OpenDialogReturnsTheChosenPath) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  const std::wstring path = std::wstring(dir) + L"tavo_ui_test_fw.bin";
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  dialogScript script{.answer = path};
  const fileDialogAnswer a = runDialog(dialogRequest(false), script);
  DeleteFileW(path.c_str());
  ASSERT_TRUE(script.seen);
  EXPECT_EQ(narrow(script.title), "Выберите BIN-прошивку");
  EXPECT_EQ(script.name, L"");
  EXPECT_EQ(a.code, 0u);
  EXPECT_EQ(_wcsicmp(u(a.path).c_str(), path.c_str()), 0) << a.path;
}

}  // namespace
}  // namespace tavo
