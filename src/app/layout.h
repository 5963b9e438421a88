#pragma once
// The controls of the main window as data: every control of both pages, in creation order, with
// its place in 96-DPI units, its style, font and colour role.

#include <cstdint>
#include <span>
#include <string_view>

namespace tavo {

// warning: the OTA warning's emphasis (win/warning.h), the small font's size in the section font's
// weight, so that its text stays one line within the label at every DPI.
enum class fontKind { none, normal, header, small, section, ringLabel, log, warning };

struct fontDef {
  fontKind kind;
  std::string_view face;
  int size;  // 96-DPI units; the font height is -((size * D + 48) / 96)
  int weight;
};

std::span<const fontDef> fonts();

namespace style {
inline constexpr uint32_t ssLeft = 0x0;
inline constexpr uint32_t ssRight = 0x2;
inline constexpr uint32_t ownerButton = 0x0001000B;   // BS_OWNERDRAW | WS_TABSTOP
inline constexpr uint32_t checkBox = 0x00010003;      // BS_AUTOCHECKBOX | WS_TABSTOP
inline constexpr uint32_t dropDownList = 0x00210003;  // CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP
inline constexpr uint32_t dropDown = 0x00210042;      // CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP
inline constexpr uint32_t versionEdit = 0x00010080;   // ES_AUTOHSCROLL | WS_TABSTOP
inline constexpr uint32_t pathEdit = 0x00010880;      // ES_AUTOHSCROLL | ES_READONLY | WS_TABSTOP
inline constexpr uint32_t logEdit =
    0x00210844;                                // ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL | WS_TABSTOP
inline constexpr uint32_t smoothBar = 0x1;     // PBS_SMOOTH
inline constexpr uint32_t clientEdge = 0x200;  // WS_EX_CLIENTEDGE
}  // namespace style

struct controlRow {
  int page;  // 0 = shown on both pages
  int id;    // window id; 0 for none
  int key;   // the key the Ui seam knows it by (ctl::*)
  std::string_view cls;
  std::string_view text;
  int x, y, w, h;
  uint32_t style;  // besides WS_CHILD | WS_VISIBLE
  uint32_t exStyle;
  fontKind font;
  std::string_view role;  // colour role; every control starts as "Card"
};

std::span<const controlRow> controlTable();
// The row of a key, or nullptr.
const controlRow* controlRowOf(int key);

// Every value is scaled to the chosen DPI by scaled() of app/startup.h.

// Deployment settings: the vendor's help page and its caption, the support mail address, and the
// pairing-instructions page.
struct deployment {
  std::string_view helpURL;
  std::string_view helpHost;
  std::string_view mailAddress;
  std::string_view mailLink;
  std::string_view pairingURL;
};
const deployment& deploymentSettings();

}  // namespace tavo
