#include <cstdio>
#include <cstdlib>

#include "headless/ui.h"

namespace tavo {

void unscriptedQuestion(const shownBox& box) {
  std::fprintf(stderr, "headless Ui: a question without a scripted answer (flags %u):\n%s\n", unsigned(box.flags),
               box.text.c_str());
  std::abort();
}

}  // namespace tavo
