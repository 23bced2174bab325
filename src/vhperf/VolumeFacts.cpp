// GetVolumeFacts: whether a volume may get a volume performance file, and
// what the file records about it.
#include <string_view>

#include "VhPerf.h"

namespace {

constexpr DWORD kDeviceChars = 260;

// Compares only the prefix's length, folding case through UpperChar on both sides; a text shorter
// than the prefix fails at its terminator instead of reading past it.
BOOL StartsWithNoCase(LPCWSTR cText, std::u16string_view prefix) {
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (cText[i] == u'\0') return FALSE;
    if (UpperChar(cText[i]) != UpperChar(prefix[i])) return FALSE;
  }
  return TRUE;
}

BOOL EligibleDriveType(UINT uType) { return uType == DRIVE_REMOVABLE || uType == DRIVE_FIXED; }

// A disk device of the system, not a floppy.
BOOL EligibleDevice(WCHAR cDrive) {
  WCHAR cName[] = u"X:";
  cName[0] = cDrive;
  WCHAR cTarget[kDeviceChars] = {};
  // Zero means the letter has no device mapping, so the volume is refused.
  if (QueryDosDeviceW(cName, cTarget, kDeviceChars) == 0) return FALSE;
  return StartsWithNoCase(cTarget, u"\\Device") && !StartsWithNoCase(cTarget, u"\\device\\Floppy");
}

BOOL EligibleFileSystem(LPCWSTR cFileSystem) {
  const std::u16string_view name(cFileSystem);
  return name == u"NTFS" || name == u"FAT" || name == u"FAT32";
}

}  // namespace

// The facts are zeroed first; each check in turn (drive type, device, volume information, file
// system, size) returns FALSE on failure.
BOOL GetVolumeFacts(LPCWSTR cRoot, VOLUME_FACTS* pFacts) {
  *pFacts = VOLUME_FACTS{};
  pFacts->uDriveType = GetDriveTypeW(cRoot);
  if (!EligibleDriveType(pFacts->uDriveType)) return FALSE;
  if (!EligibleDevice(cRoot[0])) return FALSE;
  // Label and file-system name are limited to 50 and 20 characters, the sizes of the VOLUME_FACTS
  // arrays.
  if (!GetVolumeInformationW(cRoot, pFacts->cLabel, 50, nullptr, nullptr, nullptr, pFacts->cFileSystem, 20)) {
    return FALSE;
  }
  if (!EligibleFileSystem(pFacts->cFileSystem)) return FALSE;
  ULARGE_INTEGER freeToCaller, total, totalFree;
  if (!GetDiskFreeSpaceExW(cRoot, &freeToCaller, &total, &totalFree)) return FALSE;
  // The volume's total size, not its free space, is what the file records.
  pFacts->ullVolumeBytes = total.QuadPart;
  return TRUE;
}
