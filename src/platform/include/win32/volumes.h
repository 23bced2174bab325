// What the console facade tells about drives and their volumes. Volume
// drives are answered by the volume's file-system driver; folder drives by
// the host folder they stand for. Root names are "X:\", "\\.\X:\" or
// "\\?\X:\".
#pragma once

#include "wintypes.h"

inline constexpr UINT DRIVE_UNKNOWN = 0;
inline constexpr UINT DRIVE_NO_ROOT_DIR = 1;
inline constexpr UINT DRIVE_REMOVABLE = 2;
inline constexpr UINT DRIVE_FIXED = 3;
inline constexpr UINT DRIVE_REMOTE = 4;
inline constexpr UINT DRIVE_CDROM = 5;
inline constexpr UINT DRIVE_RAMDISK = 6;

// Counts above 32 bits are given as 0xFFFFFFFF.
BOOL GetDiskFreeSpaceW(LPCWSTR lpRootPathName, LPDWORD lpSectorsPerCluster, LPDWORD lpBytesPerSector,
                       LPDWORD lpNumberOfFreeClusters, LPDWORD lpTotalNumberOfClusters);
// Any folder name on the drive will do.
BOOL GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                         PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes);
// The drive's type setting in the machine; DRIVE_NO_ROOT_DIR for a drive
// that does not exist or a name that is no root.
UINT GetDriveTypeW(LPCWSTR lpRootPathName);
// Buffer sizes count characters with the terminator. A folder drive has no
// label and the file-system name "HOSTFS".
BOOL GetVolumeInformationW(LPCWSTR lpRootPathName, LPWSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                           LPDWORD lpVolumeSerialNumber, LPDWORD lpMaximumComponentLength,
                           LPDWORD lpFileSystemFlags, LPWSTR lpFileSystemNameBuffer, DWORD nFileSystemNameSize);
// "X:" gives the device of drive X as a list of one name ended by two
// terminators: \Device\HarddiskVolumeN for disk drives (numbered from 1 in
// letter order), \Device\FloppyN for removable folder drives, \Device\CdRomN
// and \Device\RamdiskN (numbered from 0), \Device\LanmanRedirector\;X:0 for
// remote drives. A null name lists every drive name. The count returned
// includes the terminators; 0 means failure.
DWORD QueryDosDeviceW(LPCWSTR lpDeviceName, LPWSTR lpTargetPath, DWORD ucchMax);
