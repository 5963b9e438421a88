#include "app/controls.h"

#include <algorithm>

#include "app/layout.h"
#include "app/state.h"

namespace tavo {

std::string textOf(int key) { return ui().text(key); }

void set(int key, const std::string& text) {
  if (!ui().exists(key)) return;
  std::string t = text;
  std::erase(t, '\0');
  if (ui().text(key) != t) ui().setText(key, t);
}

void enable(int key, bool on) {
  if (ui().exists(key) && ui().enabled(key) != on) ui().enable(key, on);
}

// A link button whose target the deployment did not set stays hidden whatever the page shows.
bool linkTargetSet(int key) {
  const deployment& d = deploymentSettings();
  switch (key) {
    case ctl::helpLink: return !d.helpURL.empty();
    case ctl::mailLink: return !d.mailLink.empty();
    case ctl::pairInstructions: return !d.pairingURL.empty();
    default: return true;
  }
}

void showControl(int key, bool on) {
  on = on && linkTargetSet(key);
  if (ui().exists(key) && ui().visible(key) != on) ui().show(key, on);
}

void focus(int key) {
  if (ui().exists(key)) ui().focus(key);
}

int box(const std::string& text, uint32_t flags) { return ui().messageBox(text, flags); }

void openSupport(const std::string& target) {
  if (target.empty()) return;  // a hidden link button
  if (ui().openLink(target) <= 32) box("Не удалось открыть ссылку Windows.", mb::iconWarning);
}

}  // namespace tavo
