// The process entry of the program.

#include "ota/selftest.h"
#include "win/main.h"

extern "C" int wmain(int, wchar_t**) { return tavo::main(tavo::selfTest); }
