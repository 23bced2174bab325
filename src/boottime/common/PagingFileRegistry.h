// The volume's paging files as the registry lists them: their names, the
// size limits of one of them, and their recreation as empty files.
#pragma once

#include "ProgramGlobals.h"

BOOL GetPagefileNames(WCHAR cLetter, HANDLE* phNames, WCHAR** ppNames);
BOOL GetPageFileBounds(LPCWSTR pPageFile, LONGLONG* pllMin, LONGLONG* pllMax);
BOOL RebuildPageFiles(LPCWSTR pVolume);
