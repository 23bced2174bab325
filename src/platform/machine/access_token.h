// The access token of a process on the machine: the user it runs as and the
// groups it belongs to. The machine has one user; its setting
// "administrator" decides whether the built-in Administrators group is
// among the groups.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/kernel_object.h"

namespace vh {

// A security identifier in its binary form: revision 1, the count of
// sub-authorities, the six-byte identifier authority (big-endian), then
// the sub-authorities as 32-bit little-endian numbers.
using SidBytes = std::vector<std::uint8_t>;
SidBytes MakeSid(std::uint64_t authority, const std::vector<std::uint32_t>& subAuthorities);

struct TokenGroup {
  SidBytes sid;
  std::uint32_t attributes;
};

class AccessToken : public KernelObject {
 public:
  AccessToken(bool administrator, ACCESS_MASK access);
  ACCESS_MASK access() const { return access_; }
  const SidBytes& user() const { return user_; }
  const std::vector<TokenGroup>& groups() const { return groups_; }

 private:
  ACCESS_MASK access_;
  SidBytes user_;
  std::vector<TokenGroup> groups_;
};

}  // namespace vh
