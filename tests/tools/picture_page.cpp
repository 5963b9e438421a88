// Writes the pages the browser test draws: picture_page DIR makes DIR/station-4.html (a hung,
// a resumed, a failed and an updated unit) and DIR/station-40.html.
#include <cstdio>
#include <fstream>
#include <string>

#include "picture_fixture.h"

namespace {

bool write(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(text.data(), std::streamsize(text.size()));
  f.close();
  if (!f) std::fprintf(stderr, "picture_page: cannot write %s\n", path.c_str());
  return bool(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: picture_page DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const bool ok = write(dir + "/station-4.html", tavo::summaryHTML(tavo::picturefix::fourUnits())) &&
                  write(dir + "/station-40.html", tavo::summaryHTML(tavo::picturefix::fortyUnits()));
  return ok ? 0 : 1;
}
