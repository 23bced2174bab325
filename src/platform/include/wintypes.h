// Basic scalar and handle types shared by every facade of the platform layer
// (native, Win32, COM). Widths follow the documented Windows data model:
// LONG and ULONG are 32 bits, text is UTF-16 in char16_t.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using UCHAR = std::uint8_t;
using BOOLEAN = std::uint8_t;
using CHAR = char;
using WCHAR = char16_t;
using WORD = std::uint16_t;
using USHORT = std::uint16_t;
using SHORT = std::int16_t;
using DWORD = std::uint32_t;
using ULONG = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using INT = std::int32_t;
using BOOL = std::int32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using DWORDLONG = std::uint64_t;
using ULONG_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using SIZE_T = std::size_t;
using NTSTATUS = std::int32_t;
using HRESULT = std::int32_t;
using ACCESS_MASK = std::uint32_t;

using PVOID = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using HANDLE = void*;
using PHANDLE = HANDLE*;
using PSTR = char*;
using LPSTR = char*;
using LPCSTR = const char*;
using PWSTR = char16_t*;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;
using PBYTE = BYTE*;
using LPBYTE = BYTE*;
using PULONG = ULONG*;
using LPDWORD = DWORD*;
using PLONG = LONG*;
using LPLONG = LONG*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// A 64-bit value that can also be seen as its two 32-bit halves.
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;

union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
};
using PULARGE_INTEGER = ULARGE_INTEGER*;

// The handle value with all bits set: the failure result of file opens and
// the pseudo-handle of the current process.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// Generic and standard access rights.
inline constexpr ACCESS_MASK GENERIC_READ = 0x80000000u;
inline constexpr ACCESS_MASK GENERIC_WRITE = 0x40000000u;
inline constexpr ACCESS_MASK GENERIC_EXECUTE = 0x20000000u;
inline constexpr ACCESS_MASK GENERIC_ALL = 0x10000000u;
inline constexpr ACCESS_MASK DELETE = 0x00010000u;
inline constexpr ACCESS_MASK SYNCHRONIZE = 0x00100000u;
inline constexpr ACCESS_MASK FILE_READ_DATA = 0x0001u;
inline constexpr ACCESS_MASK FILE_WRITE_DATA = 0x0002u;
inline constexpr ACCESS_MASK FILE_APPEND_DATA = 0x0004u;
inline constexpr ACCESS_MASK FILE_READ_ATTRIBUTES = 0x0080u;
inline constexpr ACCESS_MASK FILE_WRITE_ATTRIBUTES = 0x0100u;
inline constexpr ACCESS_MASK EVENT_MODIFY_STATE = 0x0002u;
inline constexpr ACCESS_MASK EVENT_ALL_ACCESS = 0x1F0003u;
inline constexpr ACCESS_MASK SEMAPHORE_MODIFY_STATE = 0x0002u;
inline constexpr ACCESS_MASK SEMAPHORE_ALL_ACCESS = 0x1F0003u;
inline constexpr ACCESS_MASK KEY_QUERY_VALUE = 0x0001u;
inline constexpr ACCESS_MASK KEY_SET_VALUE = 0x0002u;
inline constexpr ACCESS_MASK KEY_READ = 0x20019u;
inline constexpr ACCESS_MASK KEY_WRITE = 0x20006u;
inline constexpr ACCESS_MASK KEY_ALL_ACCESS = 0xF003Fu;

// Share modes.
inline constexpr ULONG FILE_SHARE_READ = 0x1u;
inline constexpr ULONG FILE_SHARE_WRITE = 0x2u;
inline constexpr ULONG FILE_SHARE_DELETE = 0x4u;

// Registry value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;
