// The one translation unit that holds the code of the stb libraries.
#define STB_TRUETYPE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "render/stb.h"
