#include "app/session.h"

namespace tavo {

otaSession::otaSession(frontEnd f, std::shared_ptr<platformOps> o) : front(std::move(f)), ops(std::move(o)) {}

bool ready(const otaSession& s) { return s.prep.preparation.ready(); }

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
