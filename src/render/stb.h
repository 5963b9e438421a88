#pragma once
// The stb libraries (Debian's libstb-dev, header-only): stb_truetype reads the embedded fonts,
// stb_image_write deflates PNG pixel data. Their code is compiled once, in stb.cpp, with these
// settings; every other file includes this header for the declarations alone.

#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#include <stb_truetype.h>
