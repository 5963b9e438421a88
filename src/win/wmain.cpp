// The process entry of the program: the real Windows platform.

#include "app/selftest.h"
#include "win/dlls.h"
#include "win/main.h"
#include "win/platform/real.h"

extern "C" int wmain(int, wchar_t**) {
  tavo::loadDllsFromSystem32Only();
  tavo::installWindowsPlatform();
  return tavo::main(tavo::selfTest);
}
