// An independent PNG reader for the tests: stb_image's inflate and unfiltering are not the code
// that wrote the files.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>
