#include "win/libs.h"

#include <cderr.h>
#include <objbase.h>
#include <shellapi.h>

#include "win/dlls.h"

namespace tavo {
namespace {

template <class F>
void resolve(F& f, HMODULE m, const char* name) {
  f = exported<F>(m, name);
}

struct comctlFns {
  BOOL(WINAPI* initCommonControlsEx)(const INITCOMMONCONTROLSEX*);
};
struct shellFns {
  LPWSTR*(WINAPI* commandLineToArgvW)(LPCWSTR, int*);
  HINSTANCE(WINAPI* shellExecuteW)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
};
struct comFns {
  HRESULT(WINAPI* coInitializeEx)(void*, DWORD);
  void(WINAPI* coUninitialize)();
};
struct dialogFns {
  BOOL(WINAPI* getOpenFileNameW)(OPENFILENAMEW*);
  BOOL(WINAPI* getSaveFileNameW)(OPENFILENAMEW*);
  DWORD(WINAPI* commDlgExtendedError)();
};

// One table per DLL, so that each is loaded only when the program first needs it.
const comctlFns& comctl() {
  static const comctlFns f = [] {
    comctlFns r{};
    HMODULE m = loadSystemDll(L"comctl32.dll");
    resolve(r.initCommonControlsEx, m, "InitCommonControlsEx");
    return r;
  }();
  return f;
}

const shellFns& shell32() {
  static const shellFns f = [] {
    shellFns r{};
    HMODULE m = loadSystemDll(L"shell32.dll");
    resolve(r.commandLineToArgvW, m, "CommandLineToArgvW");
    resolve(r.shellExecuteW, m, "ShellExecuteW");
    return r;
  }();
  return f;
}

const dialogFns& comdlg() {
  static const dialogFns f = [] {
    dialogFns r{};
    HMODULE m = loadSystemDll(L"comdlg32.dll");
    resolve(r.getOpenFileNameW, m, "GetOpenFileNameW");
    resolve(r.getSaveFileNameW, m, "GetSaveFileNameW");
    resolve(r.commDlgExtendedError, m, "CommDlgExtendedError");
    return r;
  }();
  return f;
}

const comFns& ole32() {
  static const comFns f = [] {
    comFns r{};
    HMODULE m = loadSystemDll(L"ole32.dll");
    resolve(r.coInitializeEx, m, "CoInitializeEx");
    resolve(r.coUninitialize, m, "CoUninitialize");
    return r;
  }();
  return f;
}

}  // namespace

uiApartment::uiApartment()
    : result_(ole32().coInitializeEx
                  ? ole32().coInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)
                  : E_NOTIMPL) {}

uiApartment::~uiApartment() {
  // Each successful CoInitializeEx, S_FALSE included, is matched by one CoUninitialize.
  if (SUCCEEDED(result_) && ole32().coUninitialize) ole32().coUninitialize();
}

BOOL initCommonControlsEx(const INITCOMMONCONTROLSEX* icc) {
  return comctl().initCommonControlsEx ? comctl().initCommonControlsEx(icc) : FALSE;
}

wchar_t** commandLineToArgvW(const wchar_t* line, int* argc) {
  if (shell32().commandLineToArgvW) return shell32().commandLineToArgvW(line, argc);
  if (argc) *argc = 0;
  return nullptr;
}

HINSTANCE shellExecuteW(HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                        const wchar_t* directory, int show) {
  if (!shell32().shellExecuteW) return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(SE_ERR_DLLNOTFOUND));
  return shell32().shellExecuteW(owner, verb, file, parameters, directory, show);
}

BOOL getOpenFileNameW(OPENFILENAMEW* ofn) { return comdlg().getOpenFileNameW ? comdlg().getOpenFileNameW(ofn) : FALSE; }
BOOL getSaveFileNameW(OPENFILENAMEW* ofn) { return comdlg().getSaveFileNameW ? comdlg().getSaveFileNameW(ofn) : FALSE; }

DWORD commDlgExtendedError() {
  return comdlg().commDlgExtendedError ? comdlg().commDlgExtendedError() : DWORD(CDERR_INITIALIZATION);
}

}  // namespace tavo
