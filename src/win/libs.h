#pragma once
// The functions of comctl32, comdlg32 and shell32 that the window calls. They are not imported:
// a DLL in the import table is loaded before the entry can restrict the DLL search, and so are
// the DLLs it loads as it starts (Wine's comctl32 loads uxtheme.dll, by bare name, from the exe's
// folder first). Each DLL is taken from System32 on first use (comctl32 in version 6, through
// the manifest) and stays loaded until the process ends, as its window classes and dialogs
// must. A function that is missing fails the way the call itself fails.

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

namespace tavo {

BOOL initCommonControlsEx(const INITCOMMONCONTROLSEX* icc);    // FALSE when missing
wchar_t** commandLineToArgvW(const wchar_t* line, int* argc);  // null, argc 0 when missing
HINSTANCE shellExecuteW(HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                        const wchar_t* directory, int show);  // SE_ERR_DLLNOTFOUND when missing
BOOL getOpenFileNameW(OPENFILENAMEW* ofn);                    // FALSE when missing
BOOL getSaveFileNameW(OPENFILENAMEW* ofn);                    // FALSE when missing
DWORD commDlgExtendedError();                                 // CDERR_INITIALIZATION when missing

}  // namespace tavo
