// The program's message catalogue: every text shown to the operator, by
// number. Each program defines its own StringTable; the runtime looks texts
// up in it and checks its shape at start.
#pragma once

#include "Native.h"

struct sStringTable {
  ULONG ulStringID;
  LPCWSTR ptcString;
};

// The highest ordinary number; the table holds entries 0 to that number
// and the sentinel 9999 after them.
#ifdef BOOT_FAT
inline constexpr ULONG kLastStringID = 213;
#else
inline constexpr ULONG kLastStringID = 203;
#endif
inline constexpr ULONG kStringTableEntries = kLastStringID + 2;
inline constexpr ULONG kStringTableSentinel = 9999;

extern const sStringTable StringTable[kStringTableEntries];

// The text made for a number that is not in the catalogue; reused by every such call.
inline constexpr size_t kStringErrorText = 200;
extern WCHAR StringError[kStringErrorText];

LPCWSTR GetString(ULONG iStringID);
BOOL IsStringTableOK();
// The same checks on any table of that many entries.
BOOL IsStringTableOK(const sStringTable* pTable, ULONG ulEntries);
