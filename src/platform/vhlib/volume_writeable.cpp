// A volume can be written when its device opens for writing (the image or
// block device behind the drive lets the machine write it) and it is not a
// CD-ROM.
#include <string>

#include "vhlib/vhlib.h"
#include "win32/files.h"
#include "win32/last_error.h"
#include "win32/volumes.h"

BOOL IsVolumeWriteable(LPCWSTR lpRootPathName, LPDWORD lpError) {
  DWORD error = ERROR_INVALID_NAME;
  const std::u16string_view root = lpRootPathName != nullptr ? lpRootPathName : u"";
  if (root.size() == 3 && root.substr(1) == u":\\" && GetDriveTypeW(lpRootPathName) == DRIVE_CDROM) {
    error = ERROR_WRITE_PROTECT;
  } else if (root.size() == 3 && root.substr(1) == u":\\") {
    const std::u16string device = u"\\\\.\\" + std::u16string(root.substr(0, 2));
    HANDLE volume = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    error = volume == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (volume != INVALID_HANDLE_VALUE) CloseHandle(volume);
  }
  if (lpError != nullptr) *lpError = error;
  return error == ERROR_SUCCESS ? TRUE : FALSE;
}
