/*
 * Builds the binary security identifiers of the machine's one user and of the groups in its token.
 * MakeSid writes each SID byte by byte. The AccessToken constructor calls it once for the user and
 * once for each group, adds the Administrators group only when administrator is true, and keeps
 * the access mask it was given.
 */
#include "machine/access_token.h"

namespace vh {
namespace {

constexpr std::uint64_t kWorldAuthority = 1;
constexpr std::uint64_t kNtAuthority = 5;
constexpr std::uint32_t kBuiltinDomain = 32;
constexpr std::uint32_t kAdministrators = 544;
constexpr std::uint32_t kUsers = 545;
constexpr std::uint32_t kInteractive = 4;
constexpr std::uint32_t kAuthenticatedUsers = 11;
// The machine's own account domain and its first local user.
constexpr std::uint32_t kLocalDomain = 21;
constexpr std::uint32_t kFirstLocalUser = 1000;

// Mandatory, enabled by default, enabled.
constexpr std::uint32_t kEnabledGroup = 0x7;

}  // namespace

SidBytes MakeSid(std::uint64_t authority, const std::vector<std::uint32_t>& subAuthorities) {
  SidBytes sid = {1, static_cast<std::uint8_t>(subAuthorities.size())};
  for (int shift = 40; shift >= 0; shift -= 8) sid.push_back(static_cast<std::uint8_t>(authority >> shift));
  for (std::uint32_t sub : subAuthorities) {
    // Example: authority 5 with {32, 544} gives 1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 32, 2, 0, 0,
    // since 544 is 0x220.
    for (int shift = 0; shift < 32; shift += 8) sid.push_back(static_cast<std::uint8_t>(sub >> shift));
  }
  return sid;
}

AccessToken::AccessToken(bool administrator, ACCESS_MASK access)
    : access_(access),
      user_(MakeSid(kNtAuthority, {kLocalDomain, 3'141'592'653u, 589'793'238u, 462'643'383u, kFirstLocalUser})) {
  groups_.push_back({MakeSid(kWorldAuthority, {0}), kEnabledGroup});
  if (administrator) groups_.push_back({MakeSid(kNtAuthority, {kBuiltinDomain, kAdministrators}), kEnabledGroup});
  groups_.push_back({MakeSid(kNtAuthority, {kBuiltinDomain, kUsers}), kEnabledGroup});
  groups_.push_back({MakeSid(kNtAuthority, {kInteractive}), kEnabledGroup});
  groups_.push_back({MakeSid(kNtAuthority, {kAuthenticatedUsers}), kEnabledGroup});
}

}  // namespace vh
