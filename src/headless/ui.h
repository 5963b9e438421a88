#pragma once
// The headless Ui: every control of the layout held in memory, message boxes and file dialogs
// answered from a script and recorded, so that a test can check every text and style shown.

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/ui.h"

namespace tavo {

struct shownBox {
  std::string text;
  uint32_t flags = 0;
};

// Reports a question that a headless run shows without a scripted answer: by default a message
// and the end of the process (a tool must never guess the operator's answer); test executables
// install a handler that fails the running test instead.
void unscriptedQuestion(const shownBox& box);
using unscriptedHandler = void (*)(const shownBox& box);
void setUnscriptedQuestionHandler(unscriptedHandler h);

class headlessUi final : public Ui {
 public:
  struct control {
    std::string text;
    bool enabled = true;
    bool visible = true;
    bool checked = false;
    std::vector<std::string> items;
    int selection = -1;
    int progress = 0;
    int writes = 0;   // text, enabled and visibility changes made through the seam
    int appends = 0;  // appendText calls
  };

  headlessUi();  // the controls of the layout, with their initial texts

  // Script and record.
  // The buttons the next boxes are answered with; onBox is consulted when answers is empty. A
  // question (Yes/No, Yes/No/Cancel) that neither answers fails the running test: a test must say
  // what the operator answers. It then gets the box's default button.
  std::deque<int> answers;
  std::function<int(const shownBox&)> onBox;
  std::vector<shownBox> boxes;
  std::deque<fileDialogAnswer> dialogAnswers;  // empty: the operator cancels
  std::vector<fileDialogRequest> dialogs;
  clipboardResult clipboardAnswer = clipboardResult::done;
  std::u16string clipboard;  // sized and filled as the clipboard's memory is
  intptr_t linkAnswer = 42;
  std::vector<std::string> links;
  std::vector<rect> invalidated;
  int focused = 0;
  int failAddAt = -1;       // the row index at which comboAdd runs out of space
  bool failInsert = false;  // comboInsert runs out of space

  control& at(int key) { return controls_.at(key); }
  void remove(int key) { controls_.erase(key); }
  // The operator picks a row of a combo box (as the drop-down list does).
  void pick(int key, int index);
  void type(int key, const std::string& text);
  void check(int key, bool on) { at(key).checked = on; }

  bool exists(int key) override { return controls_.count(key) > 0; }
  std::string text(int key) override;
  void setText(int key, const std::string& text) override;
  bool enabled(int key) override;
  void enable(int key, bool on) override;
  bool visible(int key) override;
  void show(int key, bool on) override;
  void focus(int key) override { focused = key; }
  bool checked(int key) override;
  void appendText(int key, const std::string& text) override;
  void comboReset(int key) override;
  int comboAdd(int key, const std::string& text) override;
  int comboInsert(int key, int index, const std::string& text) override;
  int comboDelete(int key, int index) override;
  void comboSelect(int key, int index) override;
  int comboSelection(int key) override;
  void setProgress(int key, int percent) override;
  void invalidate(const rect& r) override { invalidated.push_back(r); }
  int messageBox(const std::string& text, uint32_t flags) override;
  fileDialogAnswer fileDialog(const fileDialogRequest& request) override;
  clipboardResult setClipboard(std::string_view utf8) override;
  intptr_t openLink(const std::string& target) override;

 private:
  control* find(int key);
  std::map<int, control> controls_;
};

}  // namespace tavo
