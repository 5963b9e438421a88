#include "base/sha.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace tavo {
namespace {

constexpr uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
constexpr uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
inline uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Appends the Merkle-Damgard padding for a message of `total` bytes.
std::vector<uint8_t> pad(std::span<const uint8_t> tail, uint64_t total) {
  std::vector<uint8_t> out(tail.begin(), tail.end());
  out.push_back(0x80);
  while (out.size() % 64 != 56) out.push_back(0);
  uint64_t bits = total * 8;
  for (int k = 7; k >= 0; --k) out.push_back(uint8_t(bits >> (8 * k)));
  return out;
}

constexpr uint32_t K256[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

}  // namespace

Sha1Digest sha1(std::span<const uint8_t> data) {
  uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  auto block = [&](const uint8_t* p) {
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) w[t] = be32(p + 4 * t);
    for (int t = 16; t < 80; ++t) w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int t = 0; t < 80; ++t) {
      uint32_t f, k;
      if (t < 20) f = (b & c) | (~b & d), k = 0x5A827999;
      else if (t < 40) f = b ^ c ^ d, k = 0x6ED9EBA1;
      else if (t < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
      else f = b ^ c ^ d, k = 0xCA62C1D6;
      uint32_t tmp = rotl(a, 5) + f + e + k + w[t];
      e = d, d = c, c = rotl(b, 30), b = a, a = tmp;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
  };
  size_t full = data.size() / 64 * 64;
  for (size_t i = 0; i < full; i += 64) block(data.data() + i);
  std::vector<uint8_t> last = pad(data.subspan(full), data.size());
  for (size_t i = 0; i < last.size(); i += 64) block(last.data() + i);
  Sha1Digest out;
  for (int i = 0; i < 20; ++i) out[i] = uint8_t(h[i / 4] >> (24 - 8 * (i % 4)));
  return out;
}

namespace {

constexpr uint32_t bigSigma0(uint32_t x) { return rotr(x, 2) ^ rotr(x, 13) ^ rotr(x, 22); }
constexpr uint32_t bigSigma1(uint32_t x) { return rotr(x, 6) ^ rotr(x, 11) ^ rotr(x, 25); }
constexpr uint32_t smallSigma0(uint32_t x) { return rotr(x, 7) ^ rotr(x, 18) ^ (x >> 3); }
constexpr uint32_t smallSigma1(uint32_t x) { return rotr(x, 17) ^ rotr(x, 19) ^ (x >> 10); }

// One round; the caller rotates the roles of the eight working words instead of moving them.
inline void round256(uint32_t a, uint32_t b, uint32_t c, uint32_t& d, uint32_t e, uint32_t f, uint32_t g, uint32_t& h,
                     uint32_t kw) {
  h += bigSigma1(e) + (g ^ (e & (f ^ g))) + kw;
  d += h;
  h += bigSigma0(a) + ((a & b) | (c & (a | b)));
}

void compressPortable(uint32_t* st, const uint8_t* p, size_t n) {
  for (; n; --n, p += 64) {
    // The message schedule kept as a window of its last 16 words.
    uint32_t w[16];
    for (int t = 0; t < 16; ++t) w[t] = be32(p + 4 * t);
    auto word = [&w](int t) {
      if (t < 16) return w[t];
      uint32_t& x = w[t & 15];
      x += smallSigma1(w[(t - 2) & 15]) + w[(t - 7) & 15] + smallSigma0(w[(t - 15) & 15]);
      return x;
    };
    uint32_t a = st[0], b = st[1], c = st[2], d = st[3], e = st[4], f = st[5], g = st[6], h = st[7];
#pragma GCC unroll 8
    for (int t = 0; t < 64; t += 8) {
      round256(a, b, c, d, e, f, g, h, K256[t + 0] + word(t + 0));
      round256(h, a, b, c, d, e, f, g, K256[t + 1] + word(t + 1));
      round256(g, h, a, b, c, d, e, f, K256[t + 2] + word(t + 2));
      round256(f, g, h, a, b, c, d, e, K256[t + 3] + word(t + 3));
      round256(e, f, g, h, a, b, c, d, K256[t + 4] + word(t + 4));
      round256(d, e, f, g, h, a, b, c, K256[t + 5] + word(t + 5));
      round256(c, d, e, f, g, h, a, b, K256[t + 6] + word(t + 6));
      round256(b, c, d, e, f, g, h, a, K256[t + 7] + word(t + 7));
    }
    st[0] += a, st[1] += b, st[2] += c, st[3] += d, st[4] += e, st[5] += f, st[6] += g, st[7] += h;
  }
}

#if defined(__x86_64__) || defined(__i386__)

// The SHA extensions keep the state as ABEF and CDGH and run two rounds per instruction.
__attribute__((target("sha,sse4.1,ssse3"))) void compressSHANI(uint32_t* st, const uint8_t* p, size_t n) {
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
  __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(st)), 0xB1);
  __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(st + 4)), 0x1B);
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);
  for (; n; --n, p += 64) {
    const __m128i save0 = state0, save1 = state1;
    __m128i w[4];
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
      __m128i& x = w[i & 3];
      if (i < 4) {
        x = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), byteSwap);
      } else {
        // w[i-4] + sigma0(w[i-3]), then + w[i-7], then + sigma1(w[i-2]).
        const __m128i prev = w[(i - 1) & 3];
        x = _mm_sha256msg1_epu32(x, w[(i - 3) & 3]);
        x = _mm_add_epi32(x, _mm_alignr_epi8(prev, w[(i - 2) & 3], 4));
        x = _mm_sha256msg2_epu32(x, prev);
      }
      __m128i msg = _mm_add_epi32(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(K256 + 4 * i)));
      state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
      state0 = _mm_sha256rnds2_epu32(state0, state1, _mm_shuffle_epi32(msg, 0x0E));
    }
    state0 = _mm_add_epi32(state0, save0);
    state1 = _mm_add_epi32(state1, save1);
  }
  tmp = _mm_shuffle_epi32(state0, 0x1B);
  state1 = _mm_shuffle_epi32(state1, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(st), _mm_blend_epi16(tmp, state1, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(st + 4), _mm_alignr_epi8(state1, tmp, 8));
}

bool cpuHasSHA() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return ssse3 && sse41 && (b & (1u << 29));
}

#else
bool cpuHasSHA() { return false; }
void compressSHANI(uint32_t* st, const uint8_t* p, size_t n) { compressPortable(st, p, n); }
#endif

}  // namespace

bool Sha256::accelerated() {
  static const bool has = cpuHasSHA();
  return has;
}

Sha256::Sha256(bool allowAccelerated)
    : fast_(allowAccelerated && accelerated()), h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::blocks(const uint8_t* p, size_t n) {
  if (fast_) compressSHANI(h_.data(), p, n);
  else compressPortable(h_.data(), p, n);
}

void Sha256::update(std::span<const uint8_t> data) {
  total_ += data.size();
  size_t i = 0;
  if (used_) {
    size_t take = std::min(data.size(), 64 - used_);
    std::memcpy(buf_.data() + used_, data.data(), take);
    used_ += take;
    i = take;
    if (used_ < 64) return;
    blocks(buf_.data(), 1);
    used_ = 0;
  }
  const size_t whole = (data.size() - i) / 64;
  blocks(data.data() + i, whole);
  i += whole * 64;
  used_ = data.size() - i;
  if (used_) std::memcpy(buf_.data(), data.data() + i, used_);
}

Sha256Digest Sha256::finish() {
  std::vector<uint8_t> last = pad(std::span(buf_.data(), used_), total_);
  blocks(last.data(), last.size() / 64);
  Sha256Digest out;
  for (int i = 0; i < 32; ++i) out[i] = uint8_t(h_[i / 4] >> (24 - 8 * (i % 4)));
  return out;
}

Sha256Digest sha256(std::span<const uint8_t> data) {
  Sha256 s;
  s.update(data);
  return s.finish();
}

}  // namespace tavo
