// The files directly under the $Extend directory: the gathering stage
// records them, excludes them from the ordinary moves, and the metadata
// stage works through them.
#include "RunOptions.h"
#include "offnsubs.h"

void InitializeExtendCache() {
  if (VolData.pExtendFRNs == nullptr) return;
  for (size_t i = 0; i <= kExtendSlots; ++i) VolData.pExtendFRNs[i] = kEmptyExtendSlot;
}

void AddFRNToExtendCache() {
  if (VolData.pExtendFRNs == nullptr) return;
  size_t slot = 0;
  while (slot < kExtendSlots && VolData.pExtendFRNs[slot] != kEmptyExtendSlot) ++slot;
  if (slot == kExtendSlots) return;
  VolData.pExtendFRNs[slot] = VolData.FileRecordNumber;
  CheckExcluded(TRUE);
}

BOOL IsParentExtend(LONGLONG llParentFrn) {
  LONGLONG llParent = 0;
  return GetNameFromFileRecord(VolData.pFileRecord, nullptr, &llParent) && llParent == llParentFrn ? TRUE : FALSE;
}
