// Native status values the platform returns, with their documented numbers.
#pragma once

#include "wintypes.h"

// Keeps the documented unsigned hex spelling while storing the same 32 bits as an NTSTATUS, for
// example 0xC0000001u for STATUS_UNSUCCESSFUL.
constexpr NTSTATUS NtStatus(std::uint32_t value) { return static_cast<NTSTATUS>(value); }

inline constexpr NTSTATUS STATUS_SUCCESS = 0;
// Shares 0 with STATUS_SUCCESS. A wait that is satisfied returns it, and a WaitAny wait returns
// STATUS_WAIT_0 plus the index of the signalled handle.
inline constexpr NTSTATUS STATUS_WAIT_0 = 0;
// Not an error by NtError, since 0x102 is below 0xC0000000; a caller that checks only NtError
// takes a timed-out wait for success.
inline constexpr NTSTATUS STATUS_TIMEOUT = 0x102;
inline constexpr NTSTATUS STATUS_PENDING = 0x103;
// A success, not a failure: a create with OBJ_OPENIF returns it with a handle to the object that
// was already there.
inline constexpr NTSTATUS STATUS_OBJECT_NAME_EXISTS = 0x40000000;
// A warning: 0x80000005 is below 0xC0000000, so NtError is false, and the output holds part of the
// answer. STATUS_BUFFER_TOO_SMALL, below, is an error.
inline constexpr NTSTATUS STATUS_BUFFER_OVERFLOW = NtStatus(0x80000005u);
inline constexpr NTSTATUS STATUS_NO_MORE_FILES = NtStatus(0x80000006u);
inline constexpr NTSTATUS STATUS_UNSUCCESSFUL = NtStatus(0xC0000001u);
inline constexpr NTSTATUS STATUS_NOT_IMPLEMENTED = NtStatus(0xC0000002u);
inline constexpr NTSTATUS STATUS_INVALID_INFO_CLASS = NtStatus(0xC0000003u);
inline constexpr NTSTATUS STATUS_INFO_LENGTH_MISMATCH = NtStatus(0xC0000004u);
inline constexpr NTSTATUS STATUS_INVALID_HANDLE = NtStatus(0xC0000008u);
inline constexpr NTSTATUS STATUS_INVALID_PARAMETER = NtStatus(0xC000000Du);
inline constexpr NTSTATUS STATUS_NO_SUCH_DEVICE = NtStatus(0xC000000Eu);
inline constexpr NTSTATUS STATUS_NO_SUCH_FILE = NtStatus(0xC000000Fu);
inline constexpr NTSTATUS STATUS_INVALID_DEVICE_REQUEST = NtStatus(0xC0000010u);
// Returned by a read whose offset is at or past the end of the file.
inline constexpr NTSTATUS STATUS_END_OF_FILE = NtStatus(0xC0000011u);
inline constexpr NTSTATUS STATUS_NO_MEMORY = NtStatus(0xC0000017u);
inline constexpr NTSTATUS STATUS_ACCESS_DENIED = NtStatus(0xC0000022u);
inline constexpr NTSTATUS STATUS_BUFFER_TOO_SMALL = NtStatus(0xC0000023u);
inline constexpr NTSTATUS STATUS_OBJECT_TYPE_MISMATCH = NtStatus(0xC0000024u);
inline constexpr NTSTATUS STATUS_DISK_CORRUPT_ERROR = NtStatus(0xC0000032u);
inline constexpr NTSTATUS STATUS_OBJECT_NAME_INVALID = NtStatus(0xC0000033u);
inline constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = NtStatus(0xC0000034u);
inline constexpr NTSTATUS STATUS_OBJECT_NAME_COLLISION = NtStatus(0xC0000035u);
inline constexpr NTSTATUS STATUS_OBJECT_PATH_NOT_FOUND = NtStatus(0xC000003Au);
inline constexpr NTSTATUS STATUS_OBJECT_PATH_SYNTAX_BAD = NtStatus(0xC000003Bu);
inline constexpr NTSTATUS STATUS_SHARING_VIOLATION = NtStatus(0xC0000043u);
// NtReleaseSemaphore returns this when the count would pass MaximumCount.
inline constexpr NTSTATUS STATUS_SEMAPHORE_LIMIT_EXCEEDED = NtStatus(0xC0000047u);
// Returned, for instance, by NtShutdownSystem when SE_SHUTDOWN_PRIVILEGE has not been enabled
// through RtlAdjustPrivilege.
inline constexpr NTSTATUS STATUS_PRIVILEGE_NOT_HELD = NtStatus(0xC0000061u);
inline constexpr NTSTATUS STATUS_DISK_FULL = NtStatus(0xC000007Fu);
inline constexpr NTSTATUS STATUS_FILE_INVALID = NtStatus(0xC0000098u);  // its file was deleted or replaced
inline constexpr NTSTATUS STATUS_INSUFFICIENT_RESOURCES = NtStatus(0xC000009Au);
inline constexpr NTSTATUS STATUS_MEDIA_WRITE_PROTECTED = NtStatus(0xC00000A2u);
inline constexpr NTSTATUS STATUS_FILE_IS_A_DIRECTORY = NtStatus(0xC00000BAu);
inline constexpr NTSTATUS STATUS_NOT_SUPPORTED = NtStatus(0xC00000BBu);
inline constexpr NTSTATUS STATUS_DIRECTORY_NOT_EMPTY = NtStatus(0xC0000101u);
inline constexpr NTSTATUS STATUS_NOT_A_DIRECTORY = NtStatus(0xC0000103u);
inline constexpr NTSTATUS STATUS_NAME_TOO_LONG = NtStatus(0xC0000106u);
inline constexpr NTSTATUS STATUS_CANCELLED = NtStatus(0xC0000120u);
inline constexpr NTSTATUS STATUS_CANNOT_DELETE = NtStatus(0xC0000121u);
inline constexpr NTSTATUS STATUS_UNRECOGNIZED_VOLUME = NtStatus(0xC000014Fu);
inline constexpr NTSTATUS STATUS_IO_DEVICE_ERROR = NtStatus(0xC0000185u);

// The two top bits set: an error, as opposed to success, information or a warning.
constexpr bool NtError(NTSTATUS status) { return static_cast<std::uint32_t>(status) >= 0xC0000000u; }
