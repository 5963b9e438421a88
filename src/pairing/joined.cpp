#include "pairing/joined.h"

namespace tavo {

std::optional<Error> joinErrors(const std::vector<Error>& errs) {
  if (errs.empty()) return std::nullopt;
  if (errs.size() == 1) return errs.front();
  std::string text;
  for (const Error& e : errs) {
    if (!text.empty()) text += '\n';
    text += e.text;
  }
  return makeError(std::move(text));
}

std::optional<Error> joinErrors(const std::optional<Error>& a, const std::optional<Error>& b) {
  std::vector<Error> v;
  if (a) v.push_back(*a);
  if (b) v.push_back(*b);
  return joinErrors(v);
}

}  // namespace tavo
