#include "app/session.h"

#include "app/controls.h"

namespace tavo {

scannerSession::scannerSession(frontEnd f, platformParts p) : front(std::move(f)), platform(std::move(p)) {}

bool ready(const scannerSession& s) { return s.prep.preparation.ready(); }

std::optional<int> preselectedRow(scannerSession& s) {
  if (!s.app.bleListPicked) return std::nullopt;
  return s.ui().comboSelection(ctl::bleList);
}

std::string_view pairModeName(pairMode m) {
  switch (m) {
    case pairMode::none: return "";
    case pairMode::baseline: return "baseline";
    case pairMode::list: return "list";
    case pairMode::pair: return "pair";
    case pairMode::unpair: return "unpair";
  }
  return "";
}

}  // namespace tavo
