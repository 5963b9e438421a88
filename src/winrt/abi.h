#pragma once
// The form the generated ABI constants take (winrt/slots.h, written from winrt-abi.tsv).
//
// A slot is the index of a method in its interface's function table; slotOf also carries the
// interface and the method's signature, so that a fake's table entry keyed by a slot of another
// interface, or by a function of another type, does not compile (sim/rt/fake.h). Everywhere else
// a slot is its index: `obj.get<uint16_t>(slot::IGattSession::get_MaxPduSize)`.
//
// An interface shape I (itf::X) has `name`, `first` (where its own methods start: 3 after
// IUnknown, 6 after IInspectable), `size` (the length of its function table) and `inspectable`.

#include <type_traits>

#include "winrt/platform.h"

namespace tavo {

namespace abi {
// Parameters of a generic interface's type argument, which the table does not fix: any value,
// and the address of one.
struct anyValue {};
struct anyPointer {};
// The 1-byte Windows Runtime Boolean, which C++ code holds as bool or uint8_t.
struct boolean {};

template <class Want, class Have>
inline constexpr bool parameterFits = std::is_same_v<Want, Have>;
template <class Have>
inline constexpr bool parameterFits<anyValue, Have> = true;
template <class Have>
inline constexpr bool parameterFits<anyPointer, Have> = std::is_pointer_v<Have>;
template <class Have>
inline constexpr bool parameterFits<boolean, Have> = std::is_same_v<Have, bool> || std::is_same_v<Have, uint8_t>;
template <class Have>
inline constexpr bool parameterFits<boolean*, Have> = std::is_same_v<Have, bool*> || std::is_same_v<Have, uint8_t*>;

// The signature of a method of an interface outside the table (tests' own), not checked.
struct unchecked {};

// Whether a function of type F can sit in the slot of a method with signature Sig.
template <class Sig, class F>
inline constexpr bool implements = false;
template <class F>
inline constexpr bool implements<unchecked, F> = std::is_function_v<F>;
template <class R, class... Want, class... Have>
requires(sizeof...(Want) ==
         sizeof...(Have)) inline constexpr bool implements<R(Want...), R(Have...)> = (parameterFits<Want, Have> && ...);
}  // namespace abi

template <class I, class Sig = abi::unchecked>
struct slotOf {
  using interface = I;
  using signature = Sig;

  // Only inside the interface's own methods: a slot number outside them does not compile.
  consteval explicit slotOf(int i) : index(i) {
    if (i < I::first || i >= I::size) throw "slot outside the interface's own methods";
  }
  constexpr operator int() const { return index; }

  int index;
};

}  // namespace tavo
