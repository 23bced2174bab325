// SHA-256 (FIPS 180-4) of a byte stream fed in pieces.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace vh::ntfs_check {

class Sha256 {
 public:
  Sha256();
  void Update(std::span<const std::uint8_t> bytes);
  // The digest as 64 lower-case hex digits; the object is spent afterwards.
  std::string FinishHex();

 private:
  void Compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> block_{};
  std::size_t blockUsed_ = 0;
  std::uint64_t totalBytes_ = 0;
};

}  // namespace vh::ntfs_check
