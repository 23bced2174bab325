// The product library VhLib as the command-line front end uses it: the
// product's texts by number, the facts of a local volume, and the tests of
// the running system. It stands on the Win32 facade alone, as the product's
// own library stands on Win32.
#pragma once

#include "wintypes.h"

// The text of a number, for a console program to show: every text is a
// printf format (a percent sign in it is written doubled). Texts that name
// a volume take it as one argument: %s a display name, %c a drive letter.
// Fills the buffer of cchBuffer characters, cut short and terminated when
// it is too small, and returns the characters stored without the terminator;
// 0 and an empty buffer for a number without a text.
int GetVHString(LPWSTR lpBuffer, int cchBuffer, UINT uID);

// The facts VhLib keeps of a local volume: 376 bytes, of which a caller
// reads the display name at byte 144 and the handled flag at byte 264.
struct VH_LOCAL_VOLUME_INFO {
  WCHAR RootPath[4];  // "X:\"
  DWORD DriveType;    // a DRIVE_* value of GetDriveTypeW
  DWORD SerialNumber;
  WCHAR FileSystemName[32];  // "NTFS", "FAT", "FAT32", ...; empty when unknown
  WCHAR VolumeLabel[32];
  WCHAR DisplayName[60];  // "LABEL (X:)", or "Local Disk (X:)" without a label
  DWORD Handled;          // non-zero: an NTFS, FAT16 or FAT32 volume on a local drive
  DWORD Reserved0;
  ULONGLONG TotalBytes;
  ULONGLONG FreeBytes;
  BYTE Reserved[88];
};
static_assert(sizeof(VH_LOCAL_VOLUME_INFO) == 376);
static_assert(offsetof(VH_LOCAL_VOLUME_INFO, DisplayName) == 144);
static_assert(offsetof(VH_LOCAL_VOLUME_INFO, Handled) == 264);
using PVH_LOCAL_VOLUME_INFO = VH_LOCAL_VOLUME_INFO*;

// The record of the drive whose root ("X:\") is given. The record belongs
// to the library and lasts until the program ends; asking again refreshes
// it. A drive that does not exist, or whose volume cannot be read, gets a
// record with Handled 0. FALSE (ERROR_INVALID_NAME) only for a name that
// is not a drive's root.
BOOL LibGetLocalVolumeInfo(LPCWSTR lpRootPathName, PVH_LOCAL_VOLUME_INFO* ppVolumeInfo);

// TRUE when the volume of the drive can be opened for writing. *lpError
// gets the Win32 error that refused it (ERROR_ACCESS_DENIED for an image
// that cannot be written, ERROR_WRITE_PROTECT for a CD-ROM drive,
// ERROR_INVALID_FUNCTION for a folder drive, ERROR_PATH_NOT_FOUND for a
// drive that does not exist), or ERROR_SUCCESS.
BOOL IsVolumeWriteable(LPCWSTR lpRootPathName, LPDWORD lpError);

// The running system, from GetVersionExW.
class COSDetect {
 public:
  static BOOL IsNT4();
  static BOOL IsWin2K();
  static BOOL IsAtLeastXP();
  static BOOL Is9X();
};
