// The file-system controls an NTFS volume answers: the cluster bitmap, the
// volume data record, file records and the dirty test.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "fs/ntfs/ntfs_driver.h"
#include "fs/ntfs/ntfs_entries.h"
#include "fs/ntfs/ntfs_mount.h"
#include "ntfsctl.h"

namespace vh {
namespace {

// Copies the eight bytes because the caller's input buffer need not be aligned.
LONGLONG ReadQuad(const void* in) {
  LONGLONG value = 0;
  std::memcpy(&value, in, sizeof value);
  return value;
}

}  // namespace

NTSTATUS NtfsDriver::FsControl(std::uint32_t code, const void* in, std::uint32_t inLength, void* out,
                               std::uint32_t outLength, std::uint32_t& returned) {
  // Cleared first so that any failing control reports no output.
  returned = 0;
  switch (code) {
    case FSCTL_GET_VOLUME_BITMAP: return GetVolumeBitmap(in, inLength, out, outLength, returned);
    case FSCTL_GET_NTFS_VOLUME_DATA: return GetVolumeData(out, outLength, returned);
    case FSCTL_GET_NTFS_FILE_RECORD: return GetFileRecord(in, inLength, out, outLength, returned);
    case FSCTL_IS_VOLUME_DIRTY: return IsVolumeDirty(out, outLength, returned);
    // Any other code is refused as a request this driver does not handle.
    default: return STATUS_INVALID_DEVICE_REQUEST;
  }
}

// The bits from the starting cluster, rounded down to a whole byte, to the
// volume's end; as many whole bytes as fit, with a warning when not all do.
NTSTATUS NtfsDriver::GetVolumeBitmap(const void* in, std::uint32_t inLength, void* out, std::uint32_t outLength,
                                     std::uint32_t& returned) {
  if (in == nullptr || inLength < sizeof(STARTING_LCN_INPUT_BUFFER)) return STATUS_INVALID_PARAMETER;
  if (out == nullptr || outLength < VOLUME_BITMAP_OUTPUT_HEADER) return STATUS_BUFFER_TOO_SMALL;
  const LONGLONG totalClusters = volume().geometry().totalClusters;
  // Rounded down before the range check, so on a volume of 1000 clusters an asked LCN of 1003
  // becomes 1000 and is refused.
  const LONGLONG start = ReadQuad(in) & ~LONGLONG{7};
  if (start < 0 || start >= totalClusters) return STATUS_INVALID_PARAMETER;
  const LONGLONG clusters = totalClusters - start;
  // With 100 clusters and a start of 8, clusters is 92 and wanted is (92 + 7) / 8 = 12 bytes.
  const auto wanted = static_cast<std::uint64_t>((clusters + 7) / 8);
  const auto bytes =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(outLength - VOLUME_BITMAP_OUTPUT_HEADER, wanted));
  auto* output = static_cast<std::uint8_t*>(out);
  // start / 8 is exact because start is a multiple of 8, so the library's bitmap is read from the
  // byte that holds bit start, straight into the buffer past the header.
  if (int error = volume().ReadClusterBitmap(start / 8, bytes, output + VOLUME_BITMAP_OUTPUT_HEADER)) {
    return NtfsStatus(error);
  }
  // The header fields are written through offsetof and memcpy, so the output buffer needs no
  // particular alignment.
  std::memcpy(output + offsetof(VOLUME_BITMAP_OUTPUT, StartingLcn), &start, sizeof start);
  std::memcpy(output + offsetof(VOLUME_BITMAP_OUTPUT, BitmapSize), &clusters, sizeof clusters);
  returned = VOLUME_BITMAP_OUTPUT_HEADER + bytes;
  return bytes < wanted ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
}

NTSTATUS NtfsDriver::GetVolumeData(void* out, std::uint32_t outLength, std::uint32_t& returned) {
  if (out == nullptr || outLength < sizeof(NTFS_VOLUME_DATA_BUFFER)) return STATUS_BUFFER_TOO_SMALL;
  std::int64_t freeClusters = 0;
  // The free count is taken from the volume when asked; it is not kept from mount time.
  if (int error = volume().CountFreeClusters(freeClusters)) return NtfsStatus(error);
  const NtfsGeometry& g = volume().geometry();
  NTFS_VOLUME_DATA_BUFFER data{};
  data.VolumeSerialNumber.QuadPart = static_cast<LONGLONG>(g.serialNumber);
  data.NumberSectors.QuadPart = g.numberSectors;
  data.TotalClusters.QuadPart = g.totalClusters;
  data.FreeClusters.QuadPart = freeClusters;
  data.TotalReserved.QuadPart = 0;
  data.BytesPerSector = g.bytesPerSector;
  data.BytesPerCluster = g.bytesPerCluster;
  data.BytesPerFileRecordSegment = g.bytesPerRecord;
  // Zero when a record is smaller than a cluster. 4096-byte records on 1024-byte clusters give 4,
  // while 1024-byte records on 4096-byte clusters give 0.
  data.ClustersPerFileRecordSegment = g.bytesPerRecord >= g.bytesPerCluster ? g.bytesPerRecord / g.bytesPerCluster : 0;
  data.MftValidDataLength.QuadPart = g.mftValidDataLength;
  data.MftStartLcn.QuadPart = g.mftStartLcn;
  data.Mft2StartLcn.QuadPart = g.mftMirrorStartLcn;
  data.MftZoneStart.QuadPart = g.mftZoneStart;
  data.MftZoneEnd.QuadPart = g.mftZoneEnd;
  std::memcpy(out, &data, sizeof data);
  returned = sizeof data;
  return STATUS_SUCCESS;
}

// The record asked for when it is in use, otherwise the nearest lower one in
// use, with its fixups undone. The sequence number in the asked reference
// plays no part; the answer names the plain record number.
NTSTATUS NtfsDriver::GetFileRecord(const void* in, std::uint32_t inLength, void* out, std::uint32_t outLength,
                                   std::uint32_t& returned) {
  if (in == nullptr || inLength < sizeof(NTFS_FILE_RECORD_INPUT_BUFFER)) return STATUS_INVALID_PARAMETER;
  const std::uint32_t recordBytes = volume().geometry().bytesPerRecord;
  // The output must hold the header and the whole record; no partial record is returned.
  if (out == nullptr || outLength < NTFS_FILE_RECORD_OUTPUT_HEADER + recordBytes) return STATUS_BUFFER_TOO_SMALL;
  const auto asked = NtfsRecordNumber(static_cast<std::uint64_t>(ReadQuad(in)));
  std::uint64_t found = 0;
  // found may be lower than asked, when the asked record is not in use.
  if (int error = volume().FindRecordInUse(asked, found)) return NtfsStatus(error);
  std::vector<std::uint8_t> record;
  if (int error = volume().ReadRecord(found, record)) return NtfsStatus(error);
  auto* output = static_cast<std::uint8_t*>(out);
  const auto number = static_cast<LONGLONG>(found);
  // The answer carries the record number found, not the reference that was asked for.
  std::memcpy(output + offsetof(NTFS_FILE_RECORD_OUTPUT_BUFFER, FileReferenceNumber), &number, sizeof number);
  std::memcpy(output + offsetof(NTFS_FILE_RECORD_OUTPUT_BUFFER, FileRecordLength), &recordBytes, sizeof recordBytes);
  std::memcpy(output + NTFS_FILE_RECORD_OUTPUT_HEADER, record.data(), recordBytes);
  returned = NTFS_FILE_RECORD_OUTPUT_HEADER + recordBytes;
  return STATUS_SUCCESS;
}

NTSTATUS NtfsDriver::IsVolumeDirty(void* out, std::uint32_t outLength, std::uint32_t& returned) {
  if (out == nullptr || outLength < sizeof(ULONG)) return STATUS_BUFFER_TOO_SMALL;
  // The on-disk volume flags are mapped one by one onto the answer bits; other flags are not
  // reported.
  const std::uint16_t flags = volume().geometry().volumeFlags;
  ULONG answer = 0;
  if (flags & kNtfsVolumeIsDirty) answer |= VOLUME_IS_DIRTY;
  if (flags & kNtfsVolumeUpgradeOnMount) answer |= VOLUME_UPGRADE_SCHEDULED;
  std::memcpy(out, &answer, sizeof answer);
  returned = sizeof answer;
  return STATUS_SUCCESS;
}

}  // namespace vh
