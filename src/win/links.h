#pragma once
// The links of the deployment, set when the program is built (program.cmake): the vendor's help
// page and the host name its button shows, the support mail address, the pairing instructions.
// A link that is not set has its button hidden.

#include <string>
#include <string_view>

namespace tavo {

#ifndef TAVO_HELP_URL
#define TAVO_HELP_URL ""
#endif
#ifndef TAVO_HELP_HOST
#define TAVO_HELP_HOST ""
#endif
#ifndef TAVO_MAIL_ADDRESS
#define TAVO_MAIL_ADDRESS ""
#endif
#ifndef TAVO_PAIRING_URL
#define TAVO_PAIRING_URL ""
#endif

inline constexpr std::string_view kHelpURL = TAVO_HELP_URL;
inline constexpr std::string_view kHelpHost = TAVO_HELP_HOST;
inline constexpr std::string_view kMailAddress = TAVO_MAIL_ADDRESS;
inline constexpr std::string_view kPairingURL = TAVO_PAIRING_URL;

// The target a link button opens ("" when not set), and its caption (the table's when empty).
std::string linkTarget(int id);
std::string_view linkCaption(int id);
// The help, mail and instructions buttons.
bool isLinkButton(int id);

}  // namespace tavo
