// The volume data table shown before a run.
#include "NtfsMessages.h"
#include "StringTable.h"
#include "offntfs.h"

namespace {

// Each line formats one catalogue string with a single LONGLONG value and goes to the diagnostic
// output.
void ShowLine(ULONG id, LONGLONG value) {
  swprintf(cOutline, GetString(id), value);
  ShowDiag(cOutline);
}

}  // namespace

void DisplayNtfsVolumeStats() {
  // The title shows only the first character of cDrive.
  swprintf(cOutline, GetString(MSG_VOLUME_DATA_TITLE), VolData.cDrive[0]);
  ShowDiag(cOutline);
  ShowDiag(GetString(MSG_VOLUME_DATA_RULE));
  ShowLine(MSG_DATA_BYTES_PER_SECTOR, VolData.BytesPerSector);
  ShowLine(MSG_DATA_BYTES_PER_CLUSTER, VolData.BytesPerCluster);
  ShowLine(MSG_DATA_SECTORS_PER_CLUSTER, VolData.SectorsPerCluster);
  ShowLine(MSG_DATA_TOTAL_CLUSTERS, VolData.TotalClusters);
  ShowLine(MSG_DATA_BYTES_PER_FILE_RECORD, VolData.BytesPerFRS);
  LONGLONG llBitmapClusters = 0;
  // The bitmap clusters are summed over every extent of the bitmap file; extents of 3 and 5
  // clusters show 8.
  for (LONGLONG i = 0; i < llVolumeBitMapExtents; ++i) llBitmapClusters += pVolumeBitMapExtent[i].ClusterCount;
  // The start is the first extent's LCN, and 0 is shown when there are no extents.
  ShowLine(MSG_DATA_BITMAP_START_LCN, llVolumeBitMapExtents > 0 ? pVolumeBitMapExtent[0].StartingLcn : 0);
  ShowLine(MSG_DATA_BITMAP_EXTENTS, llVolumeBitMapExtents);
  ShowLine(MSG_DATA_BITMAP_CLUSTERS, llBitmapClusters);
  ShowLine(MSG_DATA_BITMAP_SIZE, VolData.BitmapSize);
  ShowLine(MSG_DATA_TOTAL_FILE_RECORDS, VolData.TotalFileRecords);
  ShowLine(MSG_DATA_MFT_START_LCN, VolData.MftStartLcn);
  ShowLine(MSG_DATA_MFT_ZONE_START, VolData.MftZoneStart);
  ShowLine(MSG_DATA_MFT_ZONE_END, VolData.MftZoneEnd);
  ShowLine(MSG_DATA_MFT_START_OFFSET, VolData.MftStartOffset);
}
