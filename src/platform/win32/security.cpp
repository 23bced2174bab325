// The process token and SIDs: the token is the machine core's, laid out
// here in the records the calls return.
#include "win32/security.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "machine/access_token.h"
#include "machine/process.h"
#include "win32/handles.h"
#include "win32/status_errors.h"

using vh::AccessToken;
using vh::Process;
using vh::SidBytes;
using vh::win32::FailWithError;

namespace {

// Eight bytes come before the sub-authorities: the revision at byte 0, the sub-authority count at
// byte 1 and the six-byte identifier authority at bytes 2 to 7, which is how
// AllocateAndInitializeSid writes them.
constexpr std::size_t kSidHeader = 8;
// IsValidSid accepts counts up to this bound, while AllocateAndInitializeSid builds at most 8
// sub-authorities.
constexpr BYTE kMaxSubAuthorities = 15;

// The length comes only from the count byte, so the caller must have a valid SID; for example, a
// count of 2 gives 8 + 2 × 4 = 16 bytes.
std::size_t SidLength(const BYTE* sid) { return kSidHeader + 4u * sid[1]; }

// The record of the class: its SID-and-attributes entries, then their SIDs,
// the pointers made for the record's place at base.
std::vector<BYTE> TokenRecord(const AccessToken& token, TOKEN_INFORMATION_CLASS infoClass, BYTE* base) {
  // Each entry pairs a pointer to the token's own SID bytes with its attributes; the TokenUser
  // record gets a single entry with attributes 0.
  std::vector<std::pair<const SidBytes*, DWORD>> entries;
  std::size_t headerBytes = 0;
  if (infoClass == TokenUser) {
    entries.push_back({&token.user(), 0});
  } else {
    for (const auto& group : token.groups()) entries.push_back({&group.sid, group.attributes});
    // A TokenUser record has no header and its one SID_AND_ATTRIBUTES sits at offset 0; a
    // TokenGroups record starts with the DWORD count, and the array begins at the structure's own
    // offset.
    headerBytes = offsetof(TOKEN_GROUPS, Groups);
  }
  // The SIDs are packed right after the array; for example, with two groups on a 64-bit build, an
  // 8-byte header and 16-byte entries put the first SID at 40.
  std::size_t sidAt = headerBytes + entries.size() * sizeof(SID_AND_ATTRIBUTES);
  std::size_t total = sidAt;
  for (const auto& entry : entries) total += entry.first->size();
  // The record is zero-filled, so padding bytes and the unused part of the header come out as
  // zero.
  std::vector<BYTE> record(total, 0);
  if (infoClass == TokenGroups) {
    const DWORD count = static_cast<DWORD>(entries.size());
    std::memcpy(record.data(), &count, sizeof count);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Counted as a number: base is null when the caller only asks for the size.
    PSID sid = reinterpret_cast<PSID>(reinterpret_cast<std::uintptr_t>(base) + sidAt);
    SID_AND_ATTRIBUTES item{sid, entries[i].second};
    std::memcpy(record.data() + headerBytes + i * sizeof item, &item, sizeof item);
    std::memcpy(record.data() + sidAt, entries[i].first->data(), entries[i].first->size());
    // The SIDs are laid end to end in the order of the entries.
    sidAt += entries[i].first->size();
  }
  return record;
}

}  // namespace

// Only the current-process pseudo-handle is accepted; each call makes a new token in the process
// handle table, built from the configured administrator setting and the access asked for.
BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle) {
  if (TokenHandle == nullptr) return FailWithError(ERROR_INVALID_PARAMETER);
  if (ProcessHandle != GetCurrentProcess()) return FailWithError(ERROR_INVALID_HANDLE);
  Process& process = Process::Current();
  *TokenHandle =
      process.handles().Insert(std::make_shared<AccessToken>(process.machine().config().administrator, DesiredAccess));
  return TRUE;
}

BOOL GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS TokenInformationClass, LPVOID TokenInformation,
                         DWORD TokenInformationLength, PDWORD ReturnLength) {
  auto token = Process::Current().handles().GetAs<AccessToken>(TokenHandle);
  if (!token) return FailWithError(ERROR_INVALID_HANDLE);
  // Any one of query, generic read or generic all access is enough for a query.
  if ((token->access() & (TOKEN_QUERY | GENERIC_READ | GENERIC_ALL)) == 0) return FailWithError(ERROR_ACCESS_DENIED);
  if (ReturnLength == nullptr) return FailWithError(ERROR_INVALID_PARAMETER);
  if (TokenInformationClass != TokenUser && TokenInformationClass != TokenGroups) {
    return FailWithError(ERROR_INVALID_PARAMETER);
  }
  // The record is built before the buffer check so that ReturnLength holds the needed size even
  // when the call fails.
  std::vector<BYTE> record = TokenRecord(*token, TokenInformationClass, static_cast<BYTE*>(TokenInformation));
  *ReturnLength = static_cast<DWORD>(record.size());
  // A null or short buffer fails with ERROR_INSUFFICIENT_BUFFER after the size is stored, which
  // lets callers first ask for the size and then call again.
  if (TokenInformation == nullptr || TokenInformationLength < record.size()) {
    return FailWithError(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(TokenInformation, record.data(), record.size());
  return TRUE;
}

// A null TokenHandle stands for a fresh token built as OpenProcessToken builds one, with
// TOKEN_QUERY access and without a handle.
BOOL CheckTokenMembership(HANDLE TokenHandle, PSID SidToCheck, PBOOL IsMember) {
  if (IsMember == nullptr || !IsValidSid(SidToCheck)) return FailWithError(ERROR_INVALID_PARAMETER);
  std::shared_ptr<AccessToken> token;
  if (TokenHandle == nullptr) {
    token = std::make_shared<AccessToken>(Process::Current().machine().config().administrator, TOKEN_QUERY);
  } else {
    token = Process::Current().handles().GetAs<AccessToken>(TokenHandle);
  }
  if (!token) return FailWithError(ERROR_INVALID_HANDLE);
  const BYTE* wanted = static_cast<const BYTE*>(SidToCheck);
  *IsMember = FALSE;
  for (const auto& group : token->groups()) {
    // A match needs an equal length and equal bytes; the loop keeps going after a match, which
    // leaves the result the same.
    if (group.sid.size() == SidLength(wanted) && std::memcmp(group.sid.data(), wanted, group.sid.size()) == 0) {
      *IsMember = TRUE;
    }
  }
  return TRUE;
}

BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority, BYTE nSubAuthorityCount,
                              DWORD nSubAuthority0, DWORD nSubAuthority1, DWORD nSubAuthority2, DWORD nSubAuthority3,
                              DWORD nSubAuthority4, DWORD nSubAuthority5, DWORD nSubAuthority6, DWORD nSubAuthority7,
                              PSID* pSid) {
  // The count is capped at 8 because only eight sub-authority values are passed in.
  if (pIdentifierAuthority == nullptr || pSid == nullptr || nSubAuthorityCount > 8) {
    return FailWithError(ERROR_INVALID_PARAMETER);
  }
  const DWORD subs[8] = {nSubAuthority0, nSubAuthority1, nSubAuthority2, nSubAuthority3,
                         nSubAuthority4, nSubAuthority5, nSubAuthority6, nSubAuthority7};
  // The SID is heap-allocated with calloc, and FreeSid releases it with free, so the two must be
  // used as a pair.
  auto* sid = static_cast<BYTE*>(std::calloc(1, kSidHeader + 4u * nSubAuthorityCount));
  if (sid == nullptr) return FailWithError(ERROR_NOT_ENOUGH_MEMORY);
  // Revision 1 is the only revision that IsValidSid accepts.
  sid[0] = 1;
  sid[1] = nSubAuthorityCount;
  std::memcpy(sid + 2, pIdentifierAuthority->Value, 6);
  std::memcpy(sid + kSidHeader, subs, 4u * nSubAuthorityCount);
  *pSid = sid;
  return TRUE;
}

// FreeSid always returns null.
PVOID FreeSid(PSID pSid) {
  std::free(pSid);
  return nullptr;
}

BOOL IsValidSid(PSID pSid) {
  const BYTE* sid = static_cast<const BYTE*>(pSid);
  // Only the null pointer, the revision and the count byte are checked; the sub-authority bytes
  // are not read.
  return sid != nullptr && sid[0] == 1 && sid[1] <= kMaxSubAuthorities ? TRUE : FALSE;
}

// An invalid SID gives a length of 0.
DWORD GetLengthSid(PSID pSid) { return IsValidSid(pSid) ? static_cast<DWORD>(SidLength(static_cast<BYTE*>(pSid))) : 0; }

BOOL EqualSid(PSID pSid1, PSID pSid2) {
  if (!IsValidSid(pSid1) || !IsValidSid(pSid2)) return FailWithError(ERROR_INVALID_PARAMETER);
  const std::size_t length = SidLength(static_cast<BYTE*>(pSid1));
  // The lengths are compared first, so memcmp never reads past the shorter SID; the compared bytes
  // include the revision and the authority.
  return length == SidLength(static_cast<BYTE*>(pSid2)) && std::memcmp(pSid1, pSid2, length) == 0 ? TRUE : FALSE;
}
