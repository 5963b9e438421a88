#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "headless/ui.h"

namespace tavo {
namespace {

// A test that forgets to say what the operator answers fails, whatever the box's default.
TEST(HeadlessUi, UnscriptedQuestionFailsTheTestAndGetsTheDefaultButton) {
  struct {
    uint32_t flags;
    int answer;
  } cases[] = {
      {mb::question, button::no},
      {mb::yesNo | mb::iconQuestion, button::yes},
      {mb::yesNoCancel | mb::iconWarning, button::yes},
      {mb::yesNoCancel | mb::iconWarning | mb::defButton2, button::no},
      {mb::yesNoCancel | mb::iconWarning | mb::defButton3, button::cancel},
  };
  for (const auto& c : cases) {
    headlessUi ui;
    int got = 0;
    EXPECT_NONFATAL_FAILURE(got = ui.messageBox("Продолжить?", c.flags), "without a scripted answer");
    EXPECT_EQ(got, c.answer) << c.flags;
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].flags, c.flags);
  }
}

TEST(HeadlessUi, ScriptedQuestionsAndPlainBoxes) {
  headlessUi ui;
  EXPECT_EQ(ui.messageBox("Готово.", mb::iconInformation), button::ok);  // nothing to answer
  ui.answers = {button::cancel};
  EXPECT_EQ(ui.messageBox("Q1", mb::yesNoCancel), button::cancel);
  ui.onBox = [](const shownBox& b) { return b.text == "Q2" ? button::yes : button::no; };
  EXPECT_EQ(ui.messageBox("Q2", mb::question), button::yes);
  EXPECT_EQ(ui.boxes.size(), 3u);
}

}  // namespace
}  // namespace tavo
