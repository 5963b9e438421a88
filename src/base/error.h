#pragma once
// Errors are values: a text, the kind of failure, and, when one error wraps another, the inner
// error as its cause. A decision about a failure reads its code; the text is for people.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace tavo {

// What kind of failure an error is. Set where the error arises; an error that wraps another
// with "%w" keeps the inner one's code unless it names its own.
enum class errc : uint8_t {
  unknown,
  unanswered,     // the peer never answered a request within its limit
  unreachable,    // Windows reports the device unreachable (GattCommunicationStatus)
  linkLost,       // the link dropped while a request was pending
  timedOut,       // a platform operation did not complete within its limit
  protocolError,  // the peer refused an ATT operation (GattCommunicationStatus)
  accessDenied,   // Windows refused the operation (GattCommunicationStatus, pairing)
  notFound,       // a device, service or characteristic is not there
  cancelled,      // the operation was stopped on purpose (the preflight watchdog)
  invalidInput,   // the input cannot be used as given (a file, a payload, a module's answer)
  io,             // a file could not be read or written
  platform,       // a platform call failed (an HRESULT, a Configuration Manager result)
};

// "link-lost", "unanswered", "io", ...: a stable name of the kind, for what a script reads (the
// command line's JSON lines and reports).
std::string_view errcName(errc c);

struct Error {
  std::string text;
  std::shared_ptr<const Error> cause;  // the error that "%w" wrapped, if any
  errc code = errc::unknown;

  const std::string& what() const { return text; }
  bool operator==(const Error& o) const { return text == o.text; }
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;  // "error or none"

inline Error makeError(std::string text, errc code = errc::unknown) { return Error{std::move(text), nullptr, code}; }
inline Error makeError(errc code, std::string text) { return makeError(std::move(text), code); }
inline std::unexpected<Error> fail(std::string text) { return std::unexpected(makeError(std::move(text))); }
inline std::unexpected<Error> fail(errc code, std::string text) {
  return std::unexpected(makeError(std::move(text), code));
}
inline std::unexpected<Error> fail(Error e) { return std::unexpected(std::move(e)); }
inline Status ok() { return {}; }

// The same error with another code (its text and cause unchanged).
inline Error withCode(Error e, errc code) {
  e.code = code;
  return e;
}

}  // namespace tavo
