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
  for (std::size_t t = 0; t < 80; ++t) {
    std::uint32_t f, k;
    if (t < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999u;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1u;
    } else if (t < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6u;
    }
    std::uint32_t next = rotl(a, 5) + f + e + k + w[t];
    e = d;
    d = c;
    c = rotl(b, 30);
    b = a;
    a = next;
  }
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
