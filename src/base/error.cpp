#include "base/error.h"

namespace tavo {

bool Error::has(std::string_view t) const {
  for (const Error* e = this; e; e = e->cause.get())
    if (e->text == t) return true;
  return false;
}

std::string_view errcName(errc c) {
  switch (c) {
    case errc::unknown: return "unknown";
    case errc::unanswered: return "unanswered";
    case errc::unreachable: return "unreachable";
    case errc::linkLost: return "link lost";
    case errc::timedOut: return "timed out";
    case errc::protocolError: return "protocol error";
    case errc::accessDenied: return "access denied";
    case errc::notFound: return "not found";
    case errc::cancelled: return "cancelled";
    case errc::invalidInput: return "invalid input";
    case errc::io: return "I/O";
    case errc::platform: return "platform";
  }
  return "unknown";
}

}  // namespace tavo
