#include "headless/ui.h"

#include "app/layout.h"

namespace tavo {

headlessUi::headlessUi() {
  for (const auto& c : controlTable()) controls_[c.key].text = std::string(c.text);
}

headlessUi::control* headlessUi::find(int key) {
  auto it = controls_.find(key);
  return it == controls_.end() ? nullptr : &it->second;
}

void headlessUi::pick(int key, int index) {
  auto& c = at(key);
  c.selection = index;
  c.text = index >= 0 && index < int(c.items.size()) ? c.items[size_t(index)] : std::string();
}

void headlessUi::type(int key, const std::string& text) {
  auto& c = at(key);
  c.selection = -1;
  c.text = text;
}

std::string headlessUi::text(int key) {
  auto* c = find(key);
  return c ? c->text : std::string();
}

void headlessUi::setText(int key, const std::string& text) {
  if (auto* c = find(key)) {
    c->text = text;
    ++c->writes;
  }
}

bool headlessUi::enabled(int key) {
  auto* c = find(key);
  return c && c->enabled;
}

void headlessUi::enable(int key, bool on) {
  if (auto* c = find(key)) {
    c->enabled = on;
    ++c->writes;
  }
}

bool headlessUi::visible(int key) {
  auto* c = find(key);
  return c && c->visible;
}

void headlessUi::show(int key, bool on) {
  if (auto* c = find(key)) {
    c->visible = on;
    ++c->writes;
  }
}

bool headlessUi::checked(int key) {
  auto* c = find(key);
  return c && c->checked;
}

void headlessUi::appendText(int key, const std::string& text) {
  if (auto* c = find(key)) {
    c->text += text;
    ++c->appends;
  }
}

// Like CB_RESETCONTENT on a drop-down combo box: the rows, the selection and the edit text go.
void headlessUi::comboReset(int key) {
  if (auto* c = find(key)) {
    c->items.clear();
    c->selection = -1;
    c->text.clear();
  }
}

int headlessUi::comboAdd(int key, const std::string& text) {
  auto* c = find(key);
  if (!c) return comboError;
  if (failAddAt >= 0 && int(c->items.size()) >= failAddAt) return comboErrorSpace;
  c->items.push_back(text);
  return int(c->items.size()) - 1;
}

int headlessUi::comboInsert(int key, int index, const std::string& text) {
  auto* c = find(key);
  if (!c || index > int(c->items.size())) return comboError;
  if (failInsert) return comboErrorSpace;
  if (index < 0) index = int(c->items.size());
  c->items.insert(c->items.begin() + index, text);
  if (c->selection >= index) ++c->selection;
  return index;
}

int headlessUi::comboDelete(int key, int index) {
  auto* c = find(key);
  if (!c || index < 0 || index >= int(c->items.size())) return comboError;
  c->items.erase(c->items.begin() + index);
  if (c->selection == index) c->selection = -1;
  else if (c->selection > index) --c->selection;
  return int(c->items.size());
}

void headlessUi::comboSelect(int key, int index) {
  auto* c = find(key);
  if (!c) return;
  if (index < 0 || index >= int(c->items.size())) {
    c->selection = -1;
    c->text.clear();
    return;
  }
  c->selection = index;
  c->text = c->items[size_t(index)];
}

int headlessUi::comboSelection(int key) {
  auto* c = find(key);
  return c ? c->selection : -1;
}

void headlessUi::setProgress(int key, int percent) {
  if (auto* c = find(key)) c->progress = percent;
}

int headlessUi::messageBox(const std::string& text, uint32_t flags) {
  boxes.push_back({text, flags});
  if (!answers.empty()) {
    int a = answers.front();
    answers.pop_front();
    return a;
  }
  if (onBox) return onBox(boxes.back());
  const uint32_t kind = flags & 0xF;
  if (kind != mb::yesNo && kind != mb::yesNoCancel) return button::ok;
  unscriptedQuestion(boxes.back());
  if (flags & mb::defButton3) return kind == mb::yesNoCancel ? button::cancel : button::yes;
  if (flags & mb::defButton2) return button::no;
  return button::yes;
}

fileDialogAnswer headlessUi::fileDialog(const fileDialogRequest& request) {
  dialogs.push_back(request);
  if (dialogAnswers.empty()) return {};
  auto a = dialogAnswers.front();
  dialogAnswers.pop_front();
  return a;
}

clipboardResult headlessUi::setClipboard(std::string_view utf8) {
  if (clipboardAnswer != clipboardResult::done) return clipboardAnswer;
  clipboard = std::u16string();
  clipboard.resize(clipboardUnits(utf8));
  writeClipboardUnits(utf8, clipboard.data());
  return clipboardAnswer;
}

intptr_t headlessUi::openLink(const std::string& target) {
  links.push_back(target);
  return linkAnswer;
}

}  // namespace tavo
