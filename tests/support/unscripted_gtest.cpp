// Test executables that run the application headless: a question the test did not script fails
// the running test (and gets the box's default button) instead of ending the process.

#include <gtest/gtest.h>

#include "headless/ui.h"

namespace tavo {
namespace {

void failTheTest(const shownBox& box) {
  ADD_FAILURE() << "a question was shown without a scripted answer (flags " << box.flags << "):\n" << box.text;
}

const bool installed = (setUnscriptedQuestionHandler(failTheTest), true);

}  // namespace
}  // namespace tavo
