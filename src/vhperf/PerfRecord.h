// The volume performance file: one 720-byte record, integers little-endian,
// text UTF-16 and terminated.
#pragma once

#include <bit>

#include "wintypes.h"

static_assert(std::endian::native == std::endian::little, "the record is written as the host lays it out");

inline constexpr DWORD PERF_RECORD_SIZE = 720;

inline constexpr DWORD PERF_SIGNATURE = 0x00004252;  // 'BR'
inline constexpr DWORD PERF_HEADER_WORDS[4] = {PERF_SIGNATURE, 30, 1, 1};

inline constexpr DWORD PERF_AT_DRIVE_LETTER = 24;
inline constexpr DWORD PERF_AT_VOLUME_BYTES = 136;
inline constexpr DWORD PERF_AT_LABEL = 148;
inline constexpr DWORD PERF_LABEL_CHARS = 50;
inline constexpr DWORD PERF_AT_FILE_SYSTEM = 248;
inline constexpr DWORD PERF_FILE_SYSTEM_CHARS = 20;
inline constexpr DWORD PERF_AT_ACCESS_TIME = 288;
inline constexpr DWORD PERF_AT_TRANSFER_TIME = 296;
inline constexpr DWORD PERF_AT_READ_TIMES = 304;
inline constexpr DWORD PERF_AT_CREATION_TIME = 368;
inline constexpr DWORD PERF_AT_VOLUME_BYTES_AGAIN = 464;

// The times a new file holds until its first measurement, in microseconds.
inline constexpr ULONGLONG PERF_DEFAULT_ACCESS_TIME = 4641;
inline constexpr ULONGLONG PERF_DEFAULT_TRANSFER_TIME = 77;
inline constexpr ULONGLONG PERF_DEFAULT_READ_TIMES[8] = {4562, 4593, 4600, 5041, 5114, 6200, 8970, 13754};
