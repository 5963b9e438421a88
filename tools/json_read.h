#pragma once
// A strict reader of JSON text (RFC 8259) for records this program wrote once and that anyone
// may have changed since: bounded in depth, refusing anything that is not JSON (a trailing comma,
// a lone surrogate, bytes after the value) with where it stopped.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace tavo {

struct jsonMember;

struct jsonValue {
  enum class kind { null, boolean, number, string, array, object };
  kind type = kind::null;
  bool boolean = false;
  double number = 0;
  std::string text;                 // string
  std::vector<jsonValue> items;     // array
  std::vector<jsonMember> members;  // object, in their order

  // The member of that name (the last one where a name repeats), if this is an object with one.
  const jsonValue* at(std::string_view name) const;
  // A string member's text, a boolean member, a number member that is a whole number.
  std::optional<std::string> textAt(std::string_view name) const;
  std::optional<bool> boolAt(std::string_view name) const;
  std::optional<int64_t> integerAt(std::string_view name) const;
};

// A member of an object. Not a std::pair: a pair of a type not yet complete cannot be instantiated
// (clang with libstdc++ refuses it inside jsonValue).
struct jsonMember {
  std::string name;
  jsonValue value;
};

inline constexpr int jsonDepthLimit = 64;

Result<jsonValue> parseJSON(std::string_view text);

}  // namespace tavo
