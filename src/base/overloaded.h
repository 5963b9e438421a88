#pragma once
// Calls the overload of `fs` that takes the variant's kind (std::visit with a set of lambdas).

namespace tavo {

template <class... F>
struct overloaded : F... {
  using F::operator()...;
};
template <class... F>
overloaded(F...) -> overloaded<F...>;

}  // namespace tavo
