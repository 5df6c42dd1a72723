// SHA-1 (FIPS 180-4), which a name-based UUID of version 5 is made with.
#ifndef TARVEX_CATALOG_SHA1_H
#define TARVEX_CATALOG_SHA1_H

#include <array>
#include <cstdint>
#include <string_view>

class Sha1 {
 public:
  Sha1();
  void add(std::string_view bytes);
  // The digest of everything added; the object is not to be used after.
  std::array<unsigned char, 20> finish();

 private:
  void block(const unsigned char* p);

  std::uint32_t h_[5];
  unsigned char pending_[64] = {};
  std::size_t held_ = 0;     // bytes in pending_
  std::uint64_t total_ = 0;  // bytes added
};

#endif  // TARVEX_CATALOG_SHA1_H
