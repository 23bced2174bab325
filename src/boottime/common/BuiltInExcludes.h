// The files no run may move: the boot files of the system, matched by
// wildcard patterns against a file's full path. Which of them apply depends
// on bDfrgBoot, the other way round in the two programs.
#pragma once

#include "Native.h"

inline constexpr size_t kBuiltInExcludes = 9;
extern const LPCWSTR BuiltInExcludes[kBuiltInExcludes];

// How many patterns, from the first, apply: the NTFS program keeps only the
// first four with bDfrgBoot, the FAT program adds the last five with it.
size_t BuiltInExcludesInForce();
