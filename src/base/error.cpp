#include "base/error.h"

namespace tavo {

std::string_view errcName(errc c) {
  switch (c) {
    case errc::unknown: return "unknown";
    case errc::unanswered: return "unanswered";
    case errc::unreachable: return "unreachable";
    case errc::linkLost: return "link-lost";
    case errc::timedOut: return "timed-out";
    case errc::protocolError: return "protocol-error";
    case errc::accessDenied: return "access-denied";
    case errc::notFound: return "not-found";
    case errc::cancelled: return "cancelled";
    case errc::invalidInput: return "invalid-input";
    case errc::io: return "io";
    case errc::platform: return "platform";
  }
  return "unknown";
}

}  // namespace tavo
