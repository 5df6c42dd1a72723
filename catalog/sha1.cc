// SHA-1 as FIPS 180-4 gives it, one 64-byte block at a time.
#include "sha1.h"

#include <algorithm>
#include <cstring>

namespace {

std::uint32_t rotl(std::uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}

}  // namespace

Sha1::Sha1()
    : h_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u} {}

void Sha1::block(const unsigned char* p) {
  std::uint32_t w[80];
  for (std::size_t t = 0; t < 16; ++t)
    w[t] = std::uint32_t{p[4 * t]} << 24 | std::uint32_t{p[4 * t + 1]} << 16 |
           std::uint32_t{p[4 * t + 2]} << 8 | std::uint32_t{p[4 * t + 3]};
  for (std::size_t t = 16; t < 80; ++t)
    w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
  // The 80 rounds in their four stretches of 20, each with its own function
  // and constant, so that no round asks which stretch it is in. A round adds
  // its sum into the fifth word and turns the second, where FIPS 180-4 then
  // shifts all five one place on; the next round names them one place on
  // instead, so after five rounds each stands where it began, none moved.
  using Word = std::uint32_t;
  auto rounds = [&](int from, Word k, auto f) {
    auto round = [&](Word first, Word& second, Word third, Word fourth,
                     Word& fifth, int t) {
      fifth += rotl(first, 5) + f(second, third, fourth) + k + w[t];
      second = rotl(second, 30);
    };
    for (int t = from; t < from + 20; t += 5) {
      round(a, b, c, d, e, t);
      round(e, a, b, c, d, t + 1);
      round(d, e, a, b, c, t + 2);
      round(c, d, e, a, b, t + 3);
      round(b, c, d, e, a, t + 4);
    }
  };
  rounds(0, 0x5A827999u,
         [](Word x, Word y, Word z) { return (x & y) | (~x & z); });
  rounds(20, 0x6ED9EBA1u, [](Word x, Word y, Word z) { return x ^ y ^ z; });
  rounds(40, 0x8F1BBCDCu,
         [](Word x, Word y, Word z) { return (x & y) | (x & z) | (y & z); });
  rounds(60, 0xCA62C1D6u, [](Word x, Word y, Word z) { return x ^ y ^ z; });
  h_[0] += a;
  h_[1] += b;
  h_[2] += c;
  h_[3] += d;
  h_[4] += e;
}

void Sha1::add(std::string_view bytes) {
  total_ += bytes.size();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  while (n > 0) {
    std::size_t take = std::min(n, sizeof pending_ - held_);
    std::memcpy(pending_ + held_, p, take);
    held_ += take;
    p += take;
    n -= take;
    if (held_ < sizeof pending_) break;
    block(pending_);
    held_ = 0;
  }
}

// The padding: a 1 bit, zeros up to 8 bytes short of a block's end, and the
// message's length in bits, big-endian; where fewer than 8 bytes are left
// after the 1 bit, the zeros run on to the end of one more block.
std::array<unsigned char, 20> Sha1::finish() {
  std::uint64_t bits = total_ * 8;
  pending_[held_++] = 0x80;
  constexpr std::size_t LENGTH_AT = sizeof pending_ - 8;
  if (held_ > LENGTH_AT) {
    std::memset(pending_ + held_, 0, sizeof pending_ - held_);
    block(pending_);
    held_ = 0;
  }
  std::memset(pending_ + held_, 0, LENGTH_AT - held_);
  for (std::size_t i = 0; i < 8; ++i)
    pending_[LENGTH_AT + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  block(pending_);
  std::array<unsigned char, 20> digest;
  for (std::size_t i = 0; i < digest.size(); ++i)
    digest[i] = static_cast<unsigned char>(h_[i / 4] >> (24 - 8 * (i % 4)));
  return digest;
}
