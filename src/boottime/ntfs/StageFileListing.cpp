// The listing of the current file before a stage moves it.
#include "StageFileListing.h"

// Below log level 4 nothing is shown. At level 6 and above every extent is listed, below that only
// the first, and none when the file has no extents.
void ShowFileListing(LONGLONG llFoundLcn) {
  if (lLogLevel < 4) return;
  swprintf(cOutline, u"Name=%s, Size = %ld Clusters, #Extents=%ld, #Fragments=%ld\n", VolData.cFileName,
           VolData.NumberOfClusters, VolData.NumberOfExtents, VolData.NumberOfFragments);
  ShowMessage(cOutline);
  const LONGLONG llShown = lLogLevel >= 6 ? VolData.NumberOfExtents : (VolData.NumberOfExtents > 0 ? 1 : 0);
  for (LONGLONG i = 0; i < llShown; ++i) {
    const EXTENT_LIST& extent = VolData.pExtentList[i];
    swprintf(cOutline, u"...Exnt#=%06ld, Lcns=0x%08lx-0x%08lx\n", i, extent.StartingLcn,
             extent.StartingLcn + extent.ClusterCount - 1);
    ShowMessage(cOutline);
  }
  // The found-space line goes through ShowDiag, the lines above through ShowMessage.
  swprintf(cOutline, u"Found space at Lcn=0x%08lx for %ld Clusters\n", llFoundLcn, VolData.NumberOfClusters);
  ShowDiag(cOutline);
}
