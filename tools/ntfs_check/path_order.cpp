#include "path_order.h"

#include <algorithm>

namespace vh::ntfs_check {
namespace {

// '/' takes the place of 0, which no name holds; every other byte moves up by one.
unsigned Rank(char c) { return c == '/' ? 0u : static_cast<unsigned char>(c) + 1u; }

}  // namespace

int ComparePaths(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) return Rank(a[i]) < Rank(b[i]) ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace vh::ntfs_check
