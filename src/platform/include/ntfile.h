// Create dispositions, create options and open results of native file opens.
#pragma once

#include "wintypes.h"

// What an open does with a file that exists or not: FILE_OPEN fails on a missing file, FILE_CREATE
// fails on an existing one, and FILE_OPEN_IF and FILE_OVERWRITE_IF succeed in both cases.
inline constexpr ULONG FILE_SUPERSEDE = 0;
inline constexpr ULONG FILE_OPEN = 1;
inline constexpr ULONG FILE_CREATE = 2;
inline constexpr ULONG FILE_OPEN_IF = 3;
inline constexpr ULONG FILE_OVERWRITE = 4;
inline constexpr ULONG FILE_OVERWRITE_IF = 5;

inline constexpr ULONG FILE_DIRECTORY_FILE = 0x1;
inline constexpr ULONG FILE_WRITE_THROUGH = 0x2;
inline constexpr ULONG FILE_SEQUENTIAL_ONLY = 0x4;
inline constexpr ULONG FILE_NO_INTERMEDIATE_BUFFERING = 0x8;
inline constexpr ULONG FILE_SYNCHRONOUS_IO_NONALERT = 0x20;
inline constexpr ULONG FILE_NON_DIRECTORY_FILE = 0x40;
inline constexpr ULONG FILE_RANDOM_ACCESS = 0x800;
inline constexpr ULONG FILE_DELETE_ON_CLOSE = 0x1000;
inline constexpr ULONG FILE_OPEN_FOR_BACKUP_INTENT = 0x4000;

// Reported in IO_STATUS_BLOCK.Information after a create; for example, FILE_OPEN_IF on a missing
// file reports FILE_CREATED.
inline constexpr ULONG_PTR FILE_SUPERSEDED = 0;
inline constexpr ULONG_PTR FILE_OPENED = 1;
inline constexpr ULONG_PTR FILE_CREATED = 2;
inline constexpr ULONG_PTR FILE_OVERWRITTEN = 3;
inline constexpr ULONG_PTR FILE_EXISTS = 4;
inline constexpr ULONG_PTR FILE_DOES_NOT_EXIST = 5;

inline constexpr ULONG FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr ULONG FILE_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr ULONG FILE_ATTRIBUTE_SYSTEM = 0x4;
inline constexpr ULONG FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr ULONG FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr ULONG FILE_ATTRIBUTE_NORMAL = 0x80;

// Byte offsets with a meaning of their own.
inline constexpr LONGLONG FILE_WRITE_TO_END_OF_FILE = -1;
// Given as the ByteOffset of a read or write. The position form needs a handle opened with
// FILE_SYNCHRONOUS_IO_NONALERT, which keeps a file position.
inline constexpr LONGLONG FILE_USE_FILE_POINTER_POSITION = -2;
