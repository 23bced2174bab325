// Pseudo-random numbers and file contents that depend only on the seed.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vh::ntfs_image {

// SplitMix64: small, fast and the same on every platform.
class SeededRandom {
 public:
  explicit SeededRandom(std::uint64_t seed) : state_(seed) {}
  // A generator of its own for one purpose (a file, a mix), so that what one
  // purpose draws does not shift the numbers of another.
  SeededRandom(std::uint64_t seed, std::string_view purpose);

  std::uint64_t Next();
  // A number from low to high, both included.
  std::int64_t Between(std::int64_t low, std::int64_t high);
  void Fill(std::span<std::uint8_t> bytes);
  std::vector<std::uint8_t> Bytes(std::size_t count);

 private:
  std::uint64_t state_;
};

// Bytes that compress well in some places and not at all in others: runs of
// zeros, a repeated short pattern, text-like words and plain random bytes,
// chosen block by block.
std::vector<std::uint8_t> MixedCompressibility(SeededRandom& random, std::size_t count);

}  // namespace vh::ntfs_image
