#include "app/controls.h"

#include <algorithm>

#include "app/layout.h"
#include "app/session.h"

namespace tavo {

std::string textOf(scannerSession& s, int key) { return s.ui().text(key); }

void set(scannerSession& s, int key, const std::string& text) {
  if (!s.ui().exists(key)) return;
  std::string t = text;
  std::erase(t, '\0');
  if (s.ui().text(key) != t) s.ui().setText(key, t);
}

void enable(scannerSession& s, int key, bool on) {
  if (s.ui().exists(key) && s.ui().enabled(key) != on) s.ui().enable(key, on);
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

void showControl(scannerSession& s, int key, bool on) {
  on = on && linkTargetSet(key);
  if (s.ui().exists(key) && s.ui().visible(key) != on) s.ui().show(key, on);
}

void focus(scannerSession& s, int key) {
  if (s.ui().exists(key)) s.ui().focus(key);
}

int box(scannerSession& s, const std::string& text, uint32_t flags) { return s.ui().messageBox(text, flags); }

void openSupport(scannerSession& s, const std::string& target) {
  if (target.empty()) return;  // a hidden link button
  if (s.ui().openLink(target) <= 32) box(s, "Не удалось открыть ссылку Windows.", mb::iconWarning);
}

}  // namespace tavo
