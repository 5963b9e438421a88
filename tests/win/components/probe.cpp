// A program that reaches the components as the shipped one does (the real platform seam,
// combase's activation, the stand-in cfgmgr32) and leaves behind what it is told to, so that a
// test sees the components' report name exactly that:
//
//   tavo-world-probe.exe [object] [string] [block] [iids]
//
// object: a DeviceInformation statics object never released; string: the name GetRuntimeClassName
// handed out, never deleted; block: a CoTaskMem block of its own, never freed; iids: the block
// GetIids handed out, never freed. Exit status 0 when every call succeeded.

#include <windows.h>

#include <cstdio>
#include <set>
#include <string>

#include "win/dlls.h"
#include "win/platform/real.h"
#include "winrt/com.h"
#include "winrt/iid.h"
#include "winrt/runtime.h"
#include "winrt/slots.h"

namespace {

using namespace tavo;

Status probe(const std::set<std::wstring>& keep) {
  Result<comRef> statics = factory("Windows.Devices.Enumeration.DeviceInformation", iid::IDeviceInformationStatics);
  if (!statics) return fail(statics.error());
  HSTRING name = nullptr;
  if (Status s = (*statics)->invoke<HSTRING*>(slot::IInspectable::GetRuntimeClassName, &name); !s) return s;
  if (!keep.count(L"string")) platform().WindowsDeleteString(name);
  uint32_t count = 0;
  guid* iids = nullptr;
  if (Status s = (*statics)->invoke<uint32_t*, guid**>(slot::IInspectable::GetIids, &count, &iids); !s) return s;
  if (!keep.count(L"iids")) platform().CoTaskMemFree(iids);
  void* block = platform().CoTaskMemAlloc(24);
  if (!block) return fail("CoTaskMemAlloc");
  if (!keep.count(L"block")) platform().CoTaskMemFree(block);
  uint32_t length = 0;
  if (platform().CM_Get_Device_ID_List_SizeW(&length, u"BTHLE", cmGetIDListFilterEnumerator) != crSuccess)
    return fail("CM_Get_Device_ID_List_SizeW");
  if (keep.count(L"object")) statics->detach();
  return ok();
}

}  // namespace

extern "C" int wmain(int argc, wchar_t** argv) {
  tavo::loadDllsFromSystem32Only();
  tavo::installWindowsPlatform();
  std::set<std::wstring> keep(argv + 1, argv + argc);
  const tavo::Status s = tavo::withRT([&] { return probe(keep); });
  if (!s) std::fprintf(stderr, "%s\n", s.error().text.c_str());
  return s ? 0 : 1;
}
