/*
 * A seeded SplitMix64 generator and byte fillers built on it. A purpose string is hashed and XORed
 * into the seed, so each purpose gets its own sequence. Between, Fill and Bytes all draw from
 * Next, and MixedCompressibility chooses a kind of content for each 2048-byte block from the same
 * generator.
 */
#include "seeded_random.h"

#include <algorithm>

namespace vh::ntfs_image {
namespace {

constexpr std::size_t kCompressibilityBlock = 2048;

std::uint64_t HashText(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

}  // namespace

// The same seed and purpose always give the same starting state.
SeededRandom::SeededRandom(std::uint64_t seed, std::string_view purpose) : state_(seed ^ HashText(purpose)) {}

std::uint64_t SeededRandom::Next() {
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

std::int64_t SeededRandom::Between(std::int64_t low, std::int64_t high) {
  // For example, Between(0, 3) gives a span of 4 and returns Next() % 4, a value from 0 to 3.
  const auto span = static_cast<std::uint64_t>(high - low) + 1;
  return low + static_cast<std::int64_t>(Next() % span);
}

void SeededRandom::Fill(std::span<std::uint8_t> bytes) {
  // Each Next() supplies eight bytes, lowest byte first; for 10 bytes two words are drawn and only
  // the low 2 bytes of the second are used.
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    std::uint64_t word = Next();
    for (std::size_t j = i; j < std::min(i + 8, bytes.size()); ++j, word >>= 8) {
      bytes[j] = static_cast<std::uint8_t>(word);
    }
  }
}

std::vector<std::uint8_t> SeededRandom::Bytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  Fill(bytes);
  return bytes;
}

std::vector<std::uint8_t> MixedCompressibility(SeededRandom& random, std::size_t count) {
  static constexpr std::string_view kWords[] = {"cluster ", "extent ", "record ", "volume ", "bitmap ",
                                                "stream ",  "index ",  "mirror ", "sector ", "run "};
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t start = 0; start < count; start += kCompressibilityBlock) {
    // The last block is shorter when count is not a multiple of the block size; 5000 bytes give
    // blocks of 2048, 2048 and 904.
    const std::span<std::uint8_t> block(bytes.data() + start, std::min(kCompressibilityBlock, count - start));
    switch (random.Between(0, 3)) {
      case 0:
        // The vector starts zeroed, so leaving the block alone gives zeros.
        break;  // zeros
      case 1: {
        // Draws a length from 1 to 16, then that many random bytes, which are repeated across the
        // block.
        const auto pattern = random.Bytes(static_cast<std::size_t>(random.Between(1, 16)));
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = pattern[i % pattern.size()];
        break;
      }
      case 2:
        for (std::size_t i = 0; i < block.size();) {
          const std::string_view word = kWords[static_cast<std::size_t>(random.Between(0, std::ssize(kWords) - 1))];
          for (char c : word) {
            // A word that would run past the end of the block is cut off there.
            if (i < block.size()) block[i++] = static_cast<std::uint8_t>(c);
          }
        }
        break;
      // Only value 3 reaches this case, which fills the block with random bytes that do not
      // compress.
      default:
        random.Fill(block);
    }
  }
  return bytes;
}

}  // namespace vh::ntfs_image
