// The volume must be one the product handles and can write, the system one
// it runs on, and the user an administrator.
#include <iterator>
#include <vector>

#include "Varnholt.h"
#include "VarnholtTexts.h"
#include "vhlib/vhlib.h"

namespace {

constexpr int kDisplayNameBytes = 260;

// The built-in administrators group among the process token's groups; its
// attributes are not looked at.
BOOL IsAdministrator() {
  HANDLE hToken = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_READ, &hToken)) return FALSE;
  DWORD cbGroups = 0;
  GetTokenInformation(hToken, TokenGroups, nullptr, 0, &cbGroups);
  std::vector<BYTE> groups(cbGroups);
  BOOL bRead = cbGroups != 0 && GetTokenInformation(hToken, TokenGroups, groups.data(), cbGroups, &cbGroups);
  CloseHandle(hToken);
  if (!bRead) return FALSE;
  SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
  PSID pAdministrators = nullptr;
  if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                &pAdministrators)) {
    return FALSE;
  }
  const auto* pGroups = reinterpret_cast<const TOKEN_GROUPS*>(groups.data());
  BOOL bMember = FALSE;
  for (DWORD i = 0; i < pGroups->GroupCount && !bMember; ++i) {
    bMember = EqualSid(pGroups->Groups[i].Sid, pAdministrators);
  }
  FreeSid(pAdministrators);
  return bMember;
}

}  // namespace

BOOL ValidateVolume() {
  const WCHAR root[] = {cDriveLetter, u':', u'\\', u'\0'};
  PVH_LOCAL_VOLUME_INFO pInfo = nullptr;
  if (!LibGetLocalVolumeInfo(root, &pInfo) || pInfo == nullptr || pInfo->Handled == 0) {
    ShowVHText(IDS_VOLUME_NOT_HANDLED, TEXT_LINE);
    return FALSE;
  }
  DWORD dwError = 0;
  if (!IsVolumeWriteable(root, &dwError)) {
    // The record's name need not be terminated within its field.
    int cchName = 0;
    while (cchName < static_cast<int>(std::size(pInfo->DisplayName)) && pInfo->DisplayName[cchName] != u'\0') ++cchName;
    char displayName[kDisplayNameBytes] = {};
    if (cchName != 0) {
      WideCharToMultiByte(CP_ACP, 0, pInfo->DisplayName, cchName, displayName, kDisplayNameBytes - 1, nullptr, nullptr);
    }
    ShowVHText(IDS_VOLUME_NOT_WRITABLE, TEXT_LINE, displayName);
    return FALSE;
  }
  if (!COSDetect::IsNT4() && !COSDetect::IsWin2K() && !COSDetect::IsAtLeastXP() && !COSDetect::Is9X()) {
    ShowVHText(IDS_UNSUPPORTED_SYSTEM, TEXT_AS_IS);
    return FALSE;
  }
  if (COSDetect::Is9X()) return TRUE;
  if (!IsAdministrator()) {
    ShowVHText(IDS_NOT_ADMINISTRATOR, TEXT_LINE);
    return FALSE;
  }
  return TRUE;
}
