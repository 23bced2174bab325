// The volume data table shown before a run.
#include "FatMessages.h"
#include "FatRunOptions.h"
#include "StringTable.h"
#include "offfat.h"

namespace {

// Formats one table line from a string-table format and a single LONGLONG value, sent to the
// diagnostic output.
void ShowLine(ULONG id, LONGLONG value) {
  swprintf(cOutline, GetString(id), value);
  ShowDiag(cOutline);
}

}  // namespace

// Cluster size and total clusters always appear. Sector count, bytes per sector, sectors per
// cluster and bitmap size appear only with bVerbose. The non-verbose table ends with a blank line
// where the bitmap size would be.
void DisplayFatVolumeStats() {
  swprintf(cOutline, GetString(MSG_VOLUME_DATA_TITLE), VolData.cDrive[0]);
  ShowDiag(cOutline);
  ShowDiag(GetString(MSG_VOLUME_DATA_RULE));
  if (bVerbose) {
    ShowLine(MSG_DATA_TOTAL_SECTORS, VolData.TotalSectors);
    ShowLine(MSG_DATA_BYTES_PER_SECTOR, VolData.BytesPerSector);
  }
  ShowLine(MSG_DATA_BYTES_PER_CLUSTER, VolData.BytesPerCluster);
  if (bVerbose) ShowLine(MSG_DATA_SECTORS_PER_CLUSTER, VolData.SectorsPerCluster);
  ShowLine(MSG_DATA_TOTAL_CLUSTERS, VolData.TotalClusters);
  if (bVerbose) {
    ShowLine(MSG_DATA_BITMAP_SIZE, VolData.BitmapSize);
  } else {
    ShowDiag(u"\n");
  }
}
