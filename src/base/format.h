#pragma once
// printf-style formatting with the fixed meaning of every verb the program's texts use:
//   %s %d     text; decimal integer          %X %08X %02X  upper-case hex (padded)
//   %x        lower-case hex (of bytes: every byte, no separators)
//   % X       bytes as upper-case pairs separated by single blanks
//   %t        true/false                      %.2f  two decimals with a full stop
//   %v        an error's text, "<nil>" for none, or plain text
//   %w        an error's text; the formatted error keeps it as its cause (see errorf)
//   %%        a percent sign
// Durations given to %s print in the duration text form (20s, 1.5s, 500ms, 1m5s).
// The verbs are checked against the arguments at run time; a mismatch prints "%!" so that it
// shows in tests rather than crashing.

#include <chrono>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tavo {

struct FmtArg {
  enum Kind { Int, Uint, Double, Bool, Text, Bytes, Err, NoErr, Dur } kind;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  std::string_view s;
  std::span<const uint8_t> b;
  const Error* e = nullptr;
  std::chrono::nanoseconds dur{};

  template <std::signed_integral T>
  FmtArg(T v) : kind(Int), i(v) {}
  template <std::unsigned_integral T>
  requires(!std::same_as<T, bool>) FmtArg(T v) : kind(Uint), u(v) {}
  FmtArg(bool v) : kind(Bool), u(v) {}
  FmtArg(double v) : kind(Double), d(v) {}
  FmtArg(std::string_view v) : kind(Text), s(v) {}
  FmtArg(const std::string& v) : kind(Text), s(v) {}
  FmtArg(const char* v) : kind(Text), s(v) {}
  FmtArg(std::span<const uint8_t> v) : kind(Bytes), b(v) {}
  FmtArg(const std::vector<uint8_t>& v) : kind(Bytes), b(v) {}
  FmtArg(const Error& v) : kind(Err), e(&v) {}
  FmtArg(const std::optional<Error>& v) : kind(v ? Err : NoErr), e(v ? &*v : nullptr) {}
  template <class R, class P>
  FmtArg(std::chrono::duration<R, P> v) : kind(Dur), dur(std::chrono::duration_cast<std::chrono::nanoseconds>(v)) {}
};

std::string vformat(std::string_view f, std::span<const FmtArg> args, const Error** wrapped = nullptr);

template <class... A>
std::string fmt(std::string_view f, const A&... a) {
  const FmtArg args[] = {FmtArg(a)..., FmtArg(0)};
  return vformat(f, std::span(args, sizeof...(A)));
}

// An error whose text is the formatted text; an Error passed to %w becomes its cause, and its
// code the formatted error's.
template <class... A>
Error errorf(std::string_view f, const A&... a) {
  const FmtArg args[] = {FmtArg(a)..., FmtArg(0)};
  const Error* inner = nullptr;
  std::string text = vformat(f, std::span(args, sizeof...(A)), &inner);
  return Error{std::move(text), inner ? std::make_shared<const Error>(*inner) : nullptr,
               inner ? inner->code : errc::unknown};
}
// The same with a code of its own.
template <class... A>
Error errorf(errc code, std::string_view f, const A&... a) {
  return withCode(errorf(f, a...), code);
}

template <class... A>
std::unexpected<Error> failf(std::string_view f, const A&... a) {
  return std::unexpected(errorf(f, a...));
}
template <class... A>
std::unexpected<Error> failf(errc code, std::string_view f, const A&... a) {
  return std::unexpected(errorf(code, f, a...));
}

// The duration text form: 20s, 3s, 1.5s, 500ms, 1m5s, 1h0m0s, 0s.
std::string durationText(std::chrono::nanoseconds d);

}  // namespace tavo
