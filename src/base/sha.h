#pragma once
// SHA-1 (interface identifiers of generic event handlers) and SHA-256 (the BIN digest in the log).

#include <array>
#include <cstdint>
#include <span>

namespace tavo {

using Sha1Digest = std::array<uint8_t, 20>;
using Sha256Digest = std::array<uint8_t, 32>;

Sha1Digest sha1(std::span<const uint8_t> data);

// Uses the processor's SHA extensions when it has them (checked once, at run time); the
// portable rounds give the same digests everywhere else.
class Sha256 {
 public:
  Sha256() : Sha256(true) {}
  explicit Sha256(bool allowAccelerated);
  void update(std::span<const uint8_t> data);
  Sha256Digest finish();

  // Whether this processor runs the accelerated rounds.
  static bool accelerated();

 private:
  void blocks(const uint8_t* p, size_t n);
  bool fast_;
  std::array<uint32_t, 8> h_;
  std::array<uint8_t, 64> buf_{};
  size_t used_ = 0;
  uint64_t total_ = 0;
};

Sha256Digest sha256(std::span<const uint8_t> data);

}  // namespace tavo
