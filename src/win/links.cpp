#include "win/links.h"

#include "app/ui.h"

namespace tavo {

bool isLinkButton(int id) {
  return id == ctl::helpLink || id == ctl::mailLink || id == ctl::pairInstructions;
}

std::string linkTarget(int id) {
  switch (id) {
    case ctl::helpLink: return std::string(kHelpURL);
    case ctl::mailLink: return kMailAddress.empty() ? std::string() : "mailto:" + std::string(kMailAddress);
    case ctl::pairInstructions: return std::string(kPairingURL);
    default: return {};
  }
}

std::string_view linkCaption(int id) {
  switch (id) {
    case ctl::helpLink: return kHelpHost.empty() ? kHelpURL : kHelpHost;
    case ctl::mailLink: return kMailAddress;
    default: return {};
  }
}

}  // namespace tavo
