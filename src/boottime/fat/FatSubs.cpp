// The file-system route to a file's clusters: open it by its path and ask
// for its retrieval pointers.
#include "FatSubs.h"

#include <cstddef>

#include "FsSubs.h"
#include "ntfsctl.h"

namespace {

// The first try has room for 256 runs; each refused try doubles it.
constexpr DWORD kFirstRunRoom = 256;
constexpr DWORD kRunBytes = sizeof(RETRIEVAL_POINTERS_EXTENT);
// Room for the buffer's fields ahead of its run array.
constexpr DWORD kHeaderBytes = 32;
constexpr LONG kInvalidParameter = static_cast<LONG>(0x80070057);

// The one handle that OpenFatFile, OpenedFile and CloseFatFile share; INVALID_HANDLE_VALUE while
// none is open.
HANDLE hFatFile = INVALID_HANDLE_VALUE;

void Release(HANDLE& hBlock) {
  if (hBlock != nullptr) GlobalFree(hBlock);
  hBlock = nullptr;
}

// The retrieval pointers from virtual cluster 0, in a block that grows
// until they fit; null when memory runs out or the file system refuses for
// another reason than room (it then fills nothing).
HANDLE QueryRetrievalPointers() {
  STARTING_VCN_INPUT_BUFFER start{};
  start.StartingVcn.QuadPart = 0;
  HANDLE hBuffer = nullptr;
  for (DWORD dwRuns = kFirstRunRoom;; dwRuns *= 2) {
    // Example: 256 runs × 16 bytes + 32 = 4,128 bytes, then 8,224; a size past 32 bits ends the
    // loop with null.
    const ULONGLONG bytes = ULONGLONG{dwRuns} * kRunBytes + kHeaderBytes;
    BYTE* pBuffer = nullptr;
    if (bytes > 0xFFFFFFFFull || !AllocateMemory(static_cast<DWORD>(bytes), &hBuffer, &pBuffer)) {
      Release(hBuffer);
      return nullptr;
    }
    DWORD dwReturned = 0;
    // Asks about the file OpenFatFile opened last, so that call has to come first.
    if (BRDeviceIoControl(FatSubs::OpenedFile(), FSCTL_GET_RETRIEVAL_POINTERS, &start, sizeof start, pBuffer,
                          static_cast<DWORD>(bytes), &dwReturned, nullptr)) {
      return hBuffer;
    }
    // A refusal that still returned bytes is taken as too little room and the loop retries bigger;
    // a refusal that returned none ends it.
    if (dwReturned == 0) {
      Release(hBuffer);
      return nullptr;
    }
  }
}

}  // namespace

namespace FatSubs {

void CloseFatFile() {
  if (hFatFile != INVALID_HANDLE_VALUE) CloseHandle(hFatFile);
  hFatFile = INVALID_HANDLE_VALUE;
}

HANDLE OpenedFile() { return hFatFile; }

BOOL OpenFatFile() {
  CloseFatFile();
  // CreateFile opens a directory only with backup semantics; access 0 asks for no data reading or
  // writing.
  const DWORD dwFlags = VolData.bDirectory ? FILE_FLAG_BACKUP_SEMANTICS : 0;
  hFatFile =
      CreateFile(VolData.cFileName, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, dwFlags, nullptr);
  if (hFatFile == INVALID_HANDLE_VALUE) {
    Message(u"FatSubs::OpenFatFile", -1, u"Can't get handle to file - try again later.");
    return FALSE;
  }
  return TRUE;
}

}  // namespace FatSubs

BOOL GetFatExtentList() {
  // Cleared first so that a failure leaves zero counts.
  VolData.NumberOfExtents = VolData.NumberOfFragments = VolData.NumberOfClusters = 0;
  HANDLE hBuffer = QueryRetrievalPointers();
  if (hBuffer == nullptr) {
    REPORT_EF();
    return FALSE;
  }
  const auto* pRuns = static_cast<const RETRIEVAL_POINTERS_BUFFER*>(GlobalLock(hBuffer));
  // Cluster counts are derived from NextVcn starting at 0, so a list that begins elsewhere is
  // refused.
  if (pRuns->StartingVcn.QuadPart != 0) {
    Message(u"GetFatExtentList - pRetrievalPointersBuffer->StartingVcn.QuadPart.", kInvalidParameter, nullptr);
    GlobalFree(hBuffer);
    return FALSE;
  }
  const LONGLONG llRuns = pRuns->ExtentCount;
  const LONGLONG llNeeded = llRuns * static_cast<LONGLONG>(sizeof(EXTENT_LIST));
  // The extent list only grows; ExtentListBytes records its size so that a smaller file reuses it.
  if (llNeeded > VolData.ExtentListBytes) {
    if (!AllocateMemory(static_cast<DWORD>(llNeeded), &VolData.hExtentList, &VolData.pExtentList)) {
      REPORT_EF();
      GlobalFree(hBuffer);
      return FALSE;
    }
    VolData.ExtentListBytes = llNeeded;
  }
  LONGLONG llPreviousVcn = 0;
  for (LONGLONG i = 0; i < llRuns; ++i) {
    const RETRIEVAL_POINTERS_EXTENT& run = pRuns->Extents[i];
    VolData.pExtentList[i].StartingLcn = run.Lcn.QuadPart;
    // Example: runs (NextVcn 5, Lcn 100) and (NextVcn 8, Lcn 300) give extents of 5 clusters at
    // 100 and 3 at 300, 8 clusters in all.
    VolData.pExtentList[i].ClusterCount = run.NextVcn.QuadPart - llPreviousVcn;
    VolData.NumberOfClusters += VolData.pExtentList[i].ClusterCount;
    llPreviousVcn = run.NextVcn.QuadPart;
  }
  GlobalFree(hBuffer);
  VolData.NumberOfExtents = VolData.NumberOfFragments = llRuns;
  VolData.StartingLcn = llRuns > 0 ? VolData.pExtentList[0].StartingLcn : 0;
  // A directory's size is its clusters: 3 clusters of 4,096 bytes give 12,288.
  if (VolData.bDirectory) VolData.FileSize = VolData.NumberOfClusters * VolData.BytesPerCluster;
  if (!CollapseExtentList()) {
    REPORT_EF();
    return FALSE;
  }
  return TRUE;
}
