// Files on drive C: of the test process's machine through the native calls
// (NtCreateFile, NtReadFile, NtWriteFile, NtDeleteFile), as the programs
// reach them; the driver tests of every file system use them.
#pragma once

#include <cstdint>
#include <string>

#include "nt/ntapi.h"

namespace vhtest {

// name: below \DosDevices\C:\, such as u"dir\\file.dat".
NTSTATUS OpenFile(const std::u16string& name, ACCESS_MASK access, ULONG disposition, HANDLE& handle,
                  ULONG attributes = FILE_ATTRIBUTE_NORMAL, ULONG options = 0, ULONG_PTR* information = nullptr);
NTSTATUS WriteAt(HANDLE handle, std::int64_t offset, const std::string& bytes, ULONG_PTR* done = nullptr);
NTSTATUS ReadAt(HANDLE handle, std::int64_t offset, ULONG length, std::string& bytes);
NTSTATUS DeleteName(const std::u16string& name);

// Opens \DosDevices\C: as the programs do: read and write, shared, without buffering.
HANDLE OpenVolume();

}  // namespace vhtest
