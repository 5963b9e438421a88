#pragma once
// The functions of comctl32, comdlg32, shell32 and ole32 that the window calls. They are not imported:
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

// The UI thread in a single-threaded apartment for its whole life (CoInitializeEx with
// COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE), left again when the owner goes: ShellExecuteW
// may hand a link to a COM handler (a packaged browser or mail program), and the file dialogs host
// shell extensions, so both want the calling thread in an STA. No Windows Runtime object is ever
// touched on this thread: the workers run them in the multithreaded apartment.
class uiApartment {
 public:
  uiApartment();
  ~uiApartment();
  uiApartment(const uiApartment&) = delete;
  uiApartment& operator=(const uiApartment&) = delete;
  // CoInitializeEx's answer (E_NOTIMPL when ole32 lacks it): S_OK, S_FALSE when the thread was in
  // an STA already, RPC_E_CHANGED_MODE when it is in the MTA (the shell calls then go without).
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

}  // namespace tavo
