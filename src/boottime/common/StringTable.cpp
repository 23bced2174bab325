// Looking texts up in the message catalogue and checking its shape.
#include "StringTable.h"

#include "Messages.h"

WCHAR StringError[kStringErrorText];

LPCWSTR GetString(ULONG iStringID) {
  // This is a binary search over entries 1 to kLastStringID, which IsStringTableOK requires to be
  // strictly ascending. Entry 0 and the sentinel lie outside the range.
  if (iStringID != 0 && iStringID <= kLastStringID) {
    ULONG low = 1;
    ULONG high = kLastStringID;
    while (low <= high) {
      ULONG middle = (low + high) / 2;
      if (StringTable[middle].ulStringID == iStringID) return StringTable[middle].ptcString;
      if (StringTable[middle].ulStringID > iStringID) {
        // middle is at least 1, so high never wraps below zero.
        high = middle - 1;
      } else {
        low = middle + 1;
      }
    }
  }
  // Entry 0's text is the format given the unknown number.
  swprintf(StringError, StringTable[0].ptcString, iStringID);
  return StringError;
}

BOOL IsStringTableOK() { return IsStringTableOK(StringTable, kStringTableEntries); }

BOOL IsStringTableOK(const sStringTable* pTable, ULONG ulEntries) {
  const ULONG last = ulEntries - 1;
  if (pTable[0].ulStringID != 0) {
    TRACE_CALL(0, u"IsStringTableOK", u"zeronotzero");
    return FALSE;
  }
  if (pTable[last].ulStringID != kStringTableSentinel) {
    TRACE_CALL(0, u"IsStringTableOK", u"lastnotlast");
    return FALSE;
  }
  // A strictly ascending order also rejects duplicate numbers.
  for (ULONG i = 1; i <= last; ++i) {
    if (pTable[i - 1].ulStringID >= pTable[i].ulStringID) {
      TRACE_CALL(0, u"IsStringTableOK", u"badorder");
      return FALSE;
    }
  }
  return TRUE;
}
