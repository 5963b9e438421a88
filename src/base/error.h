#pragma once
// Errors are values: a text and, when one error wraps another, the inner error as its cause.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace tavo {

struct Error {
  std::string text;
  std::shared_ptr<const Error> cause;  // the error that "%w" wrapped, if any

  const std::string& what() const { return text; }
  // True when this error or any error it wraps has exactly this text.
  bool has(std::string_view t) const;
  bool operator==(const Error& o) const { return text == o.text; }
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;  // "error or none"

inline Error makeError(std::string text) { return Error{std::move(text), nullptr}; }
inline std::unexpected<Error> fail(std::string text) { return std::unexpected(makeError(std::move(text))); }
inline std::unexpected<Error> fail(Error e) { return std::unexpected(std::move(e)); }
inline Status ok() { return {}; }

}  // namespace tavo
