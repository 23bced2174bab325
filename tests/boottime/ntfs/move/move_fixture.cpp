/*
 * Builds the expected and actual run maps for a move, finds free space in libntfs-3g's bitmap, and
 * dispatches each move kind to its engine entry point. A test first calls LoadCurrentFile to fill
 * VolData's lists. It takes ListedRuns and RunsAfterMove from those lists before the move, and
 * RunsOnDisk after releasing the volume.
 */
#include "move_fixture.h"

#include "moventfs.h"
#include "ntfs_truth.h"

namespace vhtest::ntfsmove {

// Entries are grouped by record, type and instance; within a group, runs keep their list order.
RunMap ListedRuns(const EXTENT_LIST* pList, LONGLONG llEntries) {
  RunMap runs;
  for (LONGLONG i = 0; i < llEntries; ++i) {
    const EXTENT_LIST& e = pList[i];
    runs[{e.Frn, e.TypeCode, e.Instance}].push_back({e.StartingLcn, e.ClusterCount});
  }
  return runs;
}

// Moved runs are packed back to back from the destination in list order. Sparse entries (negative
// LCN) keep their LCN and take no space. For example, runs at 100 len 4, -1 len 2 and 300 len 3
// with destination 50 become 50, -1 and 54.
RunMap RunsAfterMove(const EXTENT_LIST* pList, LONGLONG llEntries, MoveKind kind, LONGLONG llEntry,
                     LONGLONG llDestination) {
  RunMap runs;
  LONGLONG next = llDestination;
  for (LONGLONG i = 0; i < llEntries; ++i) {
    const EXTENT_LIST& e = pList[i];
    LONGLONG lcn = e.StartingLcn;
    if (lcn >= 0 && (kind != MoveKind::Extent || i == llEntry)) {
      lcn = next;
      next += e.ClusterCount;
    }
    runs[{e.Frn, e.TypeCode, e.Instance}].push_back({lcn, e.ClusterCount});
  }
  return runs;
}

// Only origins named in which are read. Adjacent runs are merged so that the result does not
// depend on how they are split; callers merge the expected map the same way.
RunMap RunsOnDisk(const std::string& image, LONGLONG base, const RunMap& which) {
  vhtest::ntfstruth::Volume volume(image);
  RunMap runs;
  for (const vhtest::ntfstruth::AttributeRecord& a : volume.attributeRecords(base)) {
    const Origin origin{a.record, a.type, a.instance};
    if (which.contains(origin)) runs[origin] = vhtest::ntfstruth::MergedRuns(a.runs);
  }
  return runs;
}

// Scans downward, counting free clusters. When the count reaches n, lcn is the lowest of those n.
// For example, with clusters 7-9 free and n=3, the scan returns 7.
LONGLONG FreeAreaNearEnd(const std::vector<std::uint8_t>& bitmap, LONGLONG llTotalClusters, LONGLONG n) {
  LONGLONG run = 0;
  for (LONGLONG lcn = llTotalClusters - 1; lcn >= 0; --lcn) {
    const bool used = (bitmap[static_cast<std::size_t>(lcn >> 3)] >> (lcn & 7)) & 1;
    run = used ? 0 : run + 1;
    if (run == n) return lcn;
  }
  return -1;
}

// ManualGetExtentList reads the record named by FileRecordNumber, so that number must be set
// first.
void MoveTest::LoadCurrentFile(const std::string& path) {
  VolData.FileRecordNumber = truth().RecordOf(path);
  ASSERT_TRUE(ManualGetExtentList(0)) << path;
}

const EXTENT_LIST* MoveTest::List(MoveKind kind) {
  return kind == MoveKind::Attributes ? VolData.pAttribExtentList : VolData.pExtentList;
}

LONGLONG MoveTest::Entries(MoveKind kind) {
  return kind == MoveKind::Attributes ? VolData.NumberAttribExtents : VolData.NumberOfExtents;
}

LONGLONG MoveTest::ClustersToMove(MoveKind kind, LONGLONG llEntry) {
  switch (kind) {
    case MoveKind::File:
      return VolData.NumberOfClusters;
    case MoveKind::Attributes:
      return VolData.NumberAttribClusters;
    case MoveKind::Extent:
      return VolData.pExtentList[llEntry].ClusterCount;
  }
  return 0;
}

// Uses the bitmap libntfs-3g read at load, not the program's in-memory copy.
LONGLONG MoveTest::FreeArea(LONGLONG n) const {
  return FreeAreaNearEnd(truth().ClusterBitmap(), truth().Facts().totalClusters, n);
}

BOOL MoveTest::Move(MoveKind kind, LONGLONG llDestination, LONGLONG llEntry) {
  switch (kind) {
    case MoveKind::File:
      return NTFSMoveFile(llDestination);
    case MoveKind::Attributes:
      return NTFSMoveAttrib(llDestination);
    case MoveKind::Extent:
      return NTFSMoveExtent(llDestination, llEntry);
  }
  return FALSE;
}

// Keeps each line that starts with "leak", including a final line that has no newline.
std::string LeakLines(const std::string& checkOutput) {
  std::string leaks;
  std::size_t start = 0;
  while (start < checkOutput.size()) {
    std::size_t end = checkOutput.find('\n', start);
    if (end == std::string::npos) end = checkOutput.size();
    const std::string line = checkOutput.substr(start, end - start);
    if (line.rfind("leak", 0) == 0) leaks += line + '\n';
    start = end + 1;
  }
  return leaks;
}

}  // namespace vhtest::ntfsmove
