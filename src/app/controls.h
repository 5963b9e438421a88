#pragma once
// The small control functions every part of the shell writes through: each one touches a control
// only when its text, enabled state or visibility actually changes.

#include <cstdint>
#include <string>

#include "tavo_version.h"

namespace tavo {

struct scannerSession;

inline constexpr const char* programTitle = "SORNVAL TAVO OTA UPGRADE";
inline constexpr const char* programVersion = "v" TAVO_VERSION;

std::string textOf(scannerSession& s, int key);
void set(scannerSession& s, int key, const std::string& text);
void enable(scannerSession& s, int key, bool on);
void showControl(scannerSession& s, int key, bool on);
// False for a help, mail or pairing-instructions button without a deployment target.
bool linkTargetSet(int key);
void focus(scannerSession& s, int key);
// A box titled with the program title; returns the button.
int box(scannerSession& s, const std::string& text, uint32_t flags);
// Opens a link with the shell; a failure is reported to the operator.
void openSupport(scannerSession& s, const std::string& target);

}  // namespace tavo
