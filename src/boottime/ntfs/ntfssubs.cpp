// File records of the MFT: the file system's record query, the direct read
// through a 64 KiB window of MFT clusters, and the write-back of one record,
// which takes the record's unit from the window when it holds it and leaves
// the window holding the unit as written.
#include "ntfssubs.h"

#include <cstring>

#include "DasdRead.h"
#include "ntfsctl.h"

LONGLONG FileRecordLow = 0;
LONGLONG FileRecordHi = 0;
alignas(8) BYTE FileRecordOutputBuffer[kFileRecordOutputBytes];

namespace {

constexpr LONGLONG kWindowBytes = 65536;

// Where a record lies in the MFT: its first VCN, how many records share a
// cluster (1 when a record spans clusters) and how many clusters hold the
// record or records together.
struct RecordUnit {
  LONGLONG Vcn;
  LONGLONG RecordsPerCluster;
  LONGLONG Clusters;
};

bool LocateRecord(LONGLONG llRecord, RecordUnit* pUnit) {
  if (VolData.ClustersPerFRS != 0) {
    if (VolData.BytesPerCluster <= 0) return false;
    *pUnit = {VolData.ClustersPerFRS * llRecord, 1, VolData.BytesPerFRS / VolData.BytesPerCluster};
    return pUnit->Clusters > 0;
  }
  if (VolData.BytesPerFRS <= 0) return false;
  LONGLONG perCluster = VolData.BytesPerCluster / VolData.BytesPerFRS;
  if (perCluster <= 0) return false;
  *pUnit = {llRecord / perCluster, perCluster, 1};
  return true;
}

// The MFT extent that holds VCN llVcn: its index and the VCN it starts at.
bool FindMftExtent(const EXTENT_LIST* pList, LONGLONG llVcn, LONGLONG* pEntry, LONGLONG* pStartVcn) {
  LONGLONG v = 0;
  for (LONGLONG i = 0; i < VolData.MftNumberOfExtents; ++i) {
    if (v <= llVcn && llVcn < v + pList[i].ClusterCount) {
      *pEntry = i;
      *pStartVcn = v;
      return true;
    }
    v += pList[i].ClusterCount;
  }
  return false;
}

// Reads or writes up to llClusters clusters one at a time from cluster
// llOffset of extent llEntry on, going on into the next extents. The count
// transferred (fewer at the MFT's end), or -1 when a transfer fails.
LONGLONG TransferClusterByCluster(bool bWrite, const EXTENT_LIST* pList, LONGLONG llEntry, LONGLONG llOffset,
                                  LONGLONG llClusters, BYTE* pBuffer) {
  LONGLONG done = 0;
  while (done < llClusters) {
    BYTE* pSlot = pBuffer + done * VolData.BytesPerCluster;
    LONGLONG lcn = pList[llEntry].StartingLcn + llOffset;
    BOOL ok = bWrite
                  ? DasdWriteClusters(VolData.hVolume, lcn, 1, pSlot, VolData.BytesPerSector, VolData.BytesPerCluster)
                  : DasdReadClusters(VolData.hVolume, lcn, 1, pSlot, VolData.BytesPerSector, VolData.BytesPerCluster);
    if (!ok) return -1;
    ++done;
    if (++llOffset == pList[llEntry].ClusterCount) {
      if (++llEntry >= VolData.MftNumberOfExtents) break;
      llOffset = 0;
    }
  }
  return done;
}

bool SectorAligned(const BYTE* p) {
  return VolData.BytesPerSector > 0 &&
         reinterpret_cast<std::uintptr_t>(p) % static_cast<std::uintptr_t>(VolData.BytesPerSector) == 0;
}

// The buffer the window was last filled into.
BYTE* pWindowBuffer = nullptr;

// Loads the window with the MFT clusters from record llRecord's on.
BOOL FillWindow(LONGLONG llRecord, const EXTENT_LIST* pMftExtentList, BYTE* pMftBuffer) {
  // Emptied first: a failed refill must not leave the old records claimed.
  FileRecordLow = FileRecordHi = 0;
  RecordUnit unit{};
  LONGLONG entry = 0;
  LONGLONG v = 0;
  if (!LocateRecord(llRecord, &unit) || !FindMftExtent(pMftExtentList, unit.Vcn, &entry, &v)) {
    REPORT_EF();
    return FALSE;
  }
  const LONGLONG w = kWindowBytes / VolData.BytesPerCluster;
  if (w <= 0) {
    REPORT_EF();
    return FALSE;
  }
  const EXTENT_LIST& extent = pMftExtentList[entry];
  LONGLONG transferred = w;
  if (v + extent.ClusterCount >= unit.Vcn + w) {
    if (!DasdReadClusters(VolData.hVolume, extent.StartingLcn + (unit.Vcn - v), w, pMftBuffer, VolData.BytesPerSector,
                          VolData.BytesPerCluster)) {
      REPORT_EF();
      return FALSE;
    }
  } else {
    transferred = TransferClusterByCluster(false, pMftExtentList, entry, unit.Vcn - v, w, pMftBuffer);
    if (transferred < 0) {
      REPORT_EF();
      return FALSE;
    }
  }
  const LONGLONG low = llRecord - llRecord % unit.RecordsPerCluster;
  const LONGLONG high =
      low + (VolData.ClustersPerFRS != 0 ? transferred / VolData.ClustersPerFRS : transferred * unit.RecordsPerCluster);
  // The MFT's extents ended inside the record.
  if (llRecord >= high) {
    REPORT_EF();
    return FALSE;
  }
  FileRecordLow = low;
  FileRecordHi = high;
  pWindowBuffer = pMftBuffer;
  return TRUE;
}

bool IsFileSignature(const BYTE* p) { return p[0] == 'F' && p[1] == 'I' && p[2] == 'L' && p[3] == 'E'; }

bool UnitInOneExtent(const EXTENT_LIST* pList, LONGLONG llEntry, LONGLONG llOffset, LONGLONG llClusters) {
  return pList[llEntry].ClusterCount - llOffset >= llClusters;
}

void TraceTransfer(bool bWrite, bool bOneExtent) {
  if (bOneExtent) {
    TRACE_CALL(8, u"WriteUpdatedFRS", bWrite ? u"(Wr)FRS contained in extent" : u"(Rd)FRS contained in extent");
  } else {
    TRACE_CALL(8, u"WriteUpdatedFRS", bWrite ? u"(Wr)FRS crossed extent boundary" : u"(Rd)FRS crossed extent boundary");
  }
}

// Reads or writes the clusters of one write unit, in one transfer when one
// extent holds them all.
BOOL TransferUnit(bool bWrite, const EXTENT_LIST* pList, LONGLONG llEntry, LONGLONG llOffset, LONGLONG llClusters) {
  const bool bOneExtent = UnitInOneExtent(pList, llEntry, llOffset, llClusters);
  TraceTransfer(bWrite, bOneExtent);
  if (!bOneExtent)
    return TransferClusterByCluster(bWrite, pList, llEntry, llOffset, llClusters, pFrsBuffer) == llClusters;
  LONGLONG lcn = pList[llEntry].StartingLcn + llOffset;
  return bWrite ? DasdWriteClusters(VolData.hVolume, lcn, llClusters, pFrsBuffer, VolData.BytesPerSector,
                                    VolData.BytesPerCluster)
                : DasdReadClusters(VolData.hVolume, lcn, llClusters, pFrsBuffer, VolData.BytesPerSector,
                                   VolData.BytesPerCluster);
}

// Where the window holds the write unit that begins with record llFirst;
// null when it does not hold all of it.
BYTE* UnitInWindow(LONGLONG llFirst, const RecordUnit& unit) {
  if (pWindowBuffer == nullptr || llFirst < FileRecordLow || llFirst + unit.RecordsPerCluster > FileRecordHi) {
    return nullptr;
  }
  return pWindowBuffer + (llFirst - FileRecordLow) * VolData.BytesPerFRS;
}

}  // namespace

BOOL GetInUseFrs(HANDLE hVolume, LONGLONG* pFileRecordNumber, PVOID pFileRecord, ULONG uBytesPerFRS) {
  NTFS_FILE_RECORD_INPUT_BUFFER input{};
  input.FileReferenceNumber.QuadPart = *pFileRecordNumber;
  auto* output = reinterpret_cast<NTFS_FILE_RECORD_OUTPUT_BUFFER*>(FileRecordOutputBuffer);
  output->FileRecordLength = uBytesPerFRS;
  DWORD dwReturned = 0;
  if (!BRDeviceIoControl(hVolume, FSCTL_GET_NTFS_FILE_RECORD, &input, sizeof input, FileRecordOutputBuffer,
                         kFileRecordOutputBytes, &dwReturned, nullptr)) {
    REPORT_EF();
    return FALSE;
  }
  // A shorter answer than a whole record is refused.
  if (uBytesPerFRS > kFileRecordOutputBytes - NTFS_FILE_RECORD_OUTPUT_HEADER ||
      output->FileRecordLength < uBytesPerFRS) {
    REPORT_EF();
    return FALSE;
  }
  std::memcpy(pFileRecord, FileRecordOutputBuffer + NTFS_FILE_RECORD_OUTPUT_HEADER, uBytesPerFRS);
  *pFileRecordNumber = output->FileReferenceNumber.QuadPart;
  return TRUE;
}

BOOL GetFrs(LONGLONG* pFileRecordNumber, const EXTENT_LIST* pMftExtentList, const BYTE* pMftBitmap, BYTE* pMftBuffer,
            PVOID pFileRecord) {
  LONGLONG r = *pFileRecordNumber;
  if (r < 0 || pMftBitmap == nullptr) {
    REPORT_EF();
    return FALSE;
  }
  // Numbers at or past the MFT's end are never looked up in the bitmap.
  while (r < VolData.TotalFileRecords && (pMftBitmap[r >> 3] & (1u << (r & 7))) == 0) ++r;
  *pFileRecordNumber = r;
  if (r >= VolData.TotalFileRecords) return TRUE;

  if (!(FileRecordLow <= r && r < FileRecordHi) && !FillWindow(r, pMftExtentList, pMftBuffer)) return FALSE;
  std::memcpy(pFileRecord, pMftBuffer + (r - FileRecordLow) * VolData.BytesPerFRS,
              static_cast<size_t>(VolData.BytesPerFRS));
  if (!AdjustUSA(pFileRecord)) {
    REPORT_EF();
    return FALSE;
  }
  // The bitmap says in use, the record says free.
  if ((static_cast<const FILE_RECORD_SEGMENT_HEADER*>(pFileRecord)->Flags & FILE_RECORD_SEGMENT_IN_USE) == 0) {
    REPORT_EF();
    return FALSE;
  }
  return TRUE;
}

BOOL WriteUpdatedFRS(PVOID pFrs, LONGLONG FileRecordNumber) {
  RecordUnit unit{};
  LONGLONG entry = 0;
  LONGLONG v = 0;
  if (FileRecordNumber < 0 || !LocateRecord(FileRecordNumber, &unit) ||
      !FindMftExtent(VolData.pMftExtentList, unit.Vcn, &entry, &v)) {
    REPORT_EF();
    return FALSE;
  }
  // Cluster-by-cluster transfers need the unit at a sector boundary and inside the buffer.
  if (pFrsBuffer == nullptr || !SectorAligned(pFrsBuffer) || unit.Clusters * VolData.BytesPerCluster > kWindowBytes) {
    REPORT_EF();
    return FALSE;
  }
  const LONGLONG first = FileRecordNumber - FileRecordNumber % unit.RecordsPerCluster;
  BYTE* pUnitInWindow = UnitInWindow(first, unit);
  const size_t unitBytes = static_cast<size_t>(unit.Clusters * VolData.BytesPerCluster);
  if (pUnitInWindow != nullptr) {
    // The window holds the unit as the disk does. The read it spares is
    // traced all the same: the trace tells where the unit lies.
    TraceTransfer(false, UnitInOneExtent(VolData.pMftExtentList, entry, unit.Vcn - v, unit.Clusters));
    std::memcpy(pFrsBuffer, pUnitInWindow, unitBytes);
  } else if (!TransferUnit(false, VolData.pMftExtentList, entry, unit.Vcn - v, unit.Clusters)) {
    REPORT_EF();
    return FALSE;
  }
  const LONGLONG slotBytes = VolData.BytesPerFRS;
  for (LONGLONG slot = 0; slot < unit.RecordsPerCluster; ++slot) {
    BYTE* pSlot = pFrsBuffer + slot * slotBytes;
    if (IsFileSignature(pSlot) && !AdjustUSA(pSlot)) {
      REPORT_EF();
      return FALSE;
    }
  }
  std::memcpy(pFrsBuffer + (FileRecordNumber - first) * slotBytes, pFrs, static_cast<size_t>(slotBytes));
  for (LONGLONG slot = 0; slot < unit.RecordsPerCluster; ++slot) {
    BYTE* pSlot = pFrsBuffer + slot * slotBytes;
    if (IsFileSignature(pSlot) && !EncodeUSA(pSlot)) {
      REPORT_EF();
      return FALSE;
    }
  }
  if (!TransferUnit(true, VolData.pMftExtentList, entry, unit.Vcn - v, unit.Clusters)) {
    // Part of the unit may be on disk: the window must not answer for it.
    FileRecordHi = 0;
    FileRecordLow = 0;
    REPORT_EF();
    return FALSE;
  }
  // The window keeps serving the unit, now as written.
  if (pUnitInWindow != nullptr) std::memcpy(pUnitInWindow, pFrsBuffer, unitBytes);
  return TRUE;
}

BOOL RecordUnitInOneExtent(LONGLONG FileRecordNumber) {
  RecordUnit unit{};
  LONGLONG entry = 0;
  LONGLONG v = 0;
  if (FileRecordNumber < 0 || !LocateRecord(FileRecordNumber, &unit) ||
      !FindMftExtent(VolData.pMftExtentList, unit.Vcn, &entry, &v)) {
    return FALSE;
  }
  return VolData.pMftExtentList[entry].ClusterCount - (unit.Vcn - v) >= unit.Clusters ? TRUE : FALSE;
}
