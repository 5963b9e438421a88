#include <gtest/gtest.h>

#include "headless/ui.h"

namespace tavo {

void unscriptedQuestion(const shownBox& box) {
  ADD_FAILURE() << "a question was shown without a scripted answer (flags " << box.flags << "):\n" << box.text;
}

}  // namespace tavo
