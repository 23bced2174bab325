// The volume data table shown before a run.
#include "StringTable.h"
#include "offntfs.h"

namespace {

void ShowLine(ULONG id, LONGLONG value) {
  swprintf(cOutline, GetString(id), value);
  ShowDiag(cOutline);
}

}  // namespace

void DisplayNtfsVolumeStats() {
  swprintf(cOutline, GetString(3), VolData.cDrive[0]);
  ShowDiag(cOutline);
  ShowDiag(GetString(4));
  ShowLine(5, VolData.BytesPerSector);
  ShowLine(6, VolData.BytesPerCluster);
  ShowLine(7, VolData.SectorsPerCluster);
  ShowLine(8, VolData.TotalClusters);
  ShowLine(9, VolData.BytesPerFRS);
  LONGLONG llBitmapClusters = 0;
  for (LONGLONG i = 0; i < llVolumeBitMapExtents; ++i) llBitmapClusters += pVolumeBitMapExtent[i].ClusterCount;
  ShowLine(10, llVolumeBitMapExtents > 0 ? pVolumeBitMapExtent[0].StartingLcn : 0);
  ShowLine(11, llVolumeBitMapExtents);
  ShowLine(12, llBitmapClusters);
  ShowLine(13, VolData.BitmapSize);
  ShowLine(14, VolData.TotalFileRecords);
  ShowLine(15, VolData.MftStartLcn);
  ShowLine(16, VolData.MftZoneStart);
  ShowLine(17, VolData.MftZoneEnd);
  ShowLine(18, VolData.MftStartOffset);
}
