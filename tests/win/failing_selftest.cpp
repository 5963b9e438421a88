// The program with a self-test that always fails: shows how the entry reports the failure.

#include "win/dlls.h"
#include "win/main.h"

extern "C" int wmain(int, wchar_t**) {
  tavo::loadDllsFromSystem32Only();
  return tavo::main([] { return false; });
}
