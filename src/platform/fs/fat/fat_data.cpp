/*
 * Reads, writes and truncates file contents on a FAT volume image by way of the FatTable's cluster
 * chains. Each operation reads the file's whole chain first, then moves bytes with ForEachRun,
 * which merges neighbouring clusters into one image transfer. A write grows the chain and updates
 * the FSInfo figures before any data is written, and saves the directory entry last. ReplaceData
 * empties the entry before it frees the clusters.
 */
#include "fs/fat/fat_data.h"

#include <algorithm>
#include <vector>

#include "fs/fat/fat_fsinfo.h"

namespace vh::fat {
namespace {

// The directory entry's size field is 32 bits wide, so no file may end beyond this.
constexpr std::uint64_t kLargestFile = 0xFFFFFFFFu;

// The file's clusters, checked to hold all of its data.
NTSTATUS ReadFileChain(FatTable& fat, const FatGeometry& g, const DirectoryEntry& e,
                       std::vector<std::uint32_t>& chain) {
  if (NTSTATUS s = fat.ReadChain(e.firstCluster, chain); NtError(s)) return s;
  // Example: 5000 bytes in 4096-byte clusters need 2 clusters, so a chain of 1 is corrupt; a
  // longer chain is accepted.
  const std::uint64_t needed = (std::uint64_t{e.size} + g.BytesPerCluster() - 1) / g.BytesPerCluster();
  return chain.size() < needed ? STATUS_DISK_CORRUPT_ERROR : STATUS_SUCCESS;
}

// Reads or writes the bytes [offset, offset + length) of a chain, one run of
// neighbouring clusters at a time.
template <typename Transfer>
NTSTATUS ForEachRun(const FatGeometry& g, const std::vector<std::uint32_t>& chain, std::uint64_t offset,
                    std::uint64_t length, Transfer transfer) {
  const std::uint64_t bpc = g.BytesPerCluster();
  std::uint64_t done = 0;
  while (done < length) {
    const std::uint64_t at = offset + done;
    // index is the chain position of the cluster that holds byte at.
    std::size_t index = static_cast<std::size_t>(at / bpc);
    // The first piece runs to the end of that cluster. Example: 4096-byte clusters and at = 5000
    // give index 1 and run 3192.
    std::uint64_t run = bpc - at % bpc;
    // The run grows while more bytes are wanted and the next cluster of the chain follows directly
    // on disk, so a contiguous file moves in one transfer.
    while (done + run < length && index + 1 < chain.size() && chain[index + 1] == chain[index] + 1) {
      ++index;
      run += bpc;
    }
    run = std::min(run, length - done);
    // The device offset comes from the cluster where the run starts, not from the last one merged.
    const std::uint64_t device = g.ClusterOffset(chain[static_cast<std::size_t>(at / bpc)]) + at % bpc;
    // transfer gets the device offset, the position within the requested range, and the byte
    // count.
    if (NTSTATUS s = transfer(device, done, run); NtError(s)) return s;
    done += run;
  }
  return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS ReadData(FatVolume& volume, FatTable& fat, const FatEntry& file, std::uint64_t offset, std::uint32_t length,
                  void* buffer, std::uint32_t& done) {
  done = 0;
  const FatGeometry& g = volume.geometry;
  std::vector<std::uint32_t> chain;
  if (NTSTATUS s = ReadFileChain(fat, g, file.entry, chain); NtError(s)) return s;
  // The chain is checked even when nothing is read, so a corrupt file fails instead of reading 0
  // bytes.
  if (offset >= file.entry.size) return STATUS_SUCCESS;
  // Example: size 100, offset 90 and length 50 read 10 bytes.
  const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, file.entry.size - offset));
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  NTSTATUS status = ForEachRun(g, chain, offset, count, [&](std::uint64_t device, std::uint64_t at, std::uint64_t n) {
    return volume.image->Read(device, bytes + at, static_cast<std::size_t>(n));
  });
  // done reports all or nothing; a failed run leaves it at 0 even when earlier runs were copied.
  if (!NtError(status)) done = count;
  return status;
}

NTSTATUS WriteData(FatVolume& volume, FatTable& fat, FatEntry& file, std::int64_t& offset, std::uint32_t length,
                   const void* buffer, std::uint32_t& done) {
  done = 0;
  const FatGeometry& g = volume.geometry;
  DirectoryEntry& e = file.entry;
  std::vector<std::uint32_t> chain;
  if (NTSTATUS s = ReadFileChain(fat, g, e, chain); NtError(s)) return s;
  // A negative offset appends at the current end, and the offset is written back so the caller
  // learns where the data went.
  if (offset < 0) offset = e.size;
  const auto start = static_cast<std::uint64_t>(offset);
  const std::uint64_t end = start + length;
  // Example: start 0xFFFFFF00 with length 0x200 ends past the limit and gives STATUS_DISK_FULL
  // before anything is allocated.
  if (end > kLargestFile) return STATUS_DISK_FULL;
  const std::uint64_t needed = (end + g.BytesPerCluster() - 1) / g.BytesPerCluster();

  if (needed > chain.size()) {
    // New clusters are sought after the file's last cluster; an empty file takes its hint from
    // ReadNextFreeHint.
    std::uint32_t hint = chain.empty() ? 0 : chain.back();
    if (hint == 0) {
      if (NTSTATUS s = ReadNextFreeHint(volume, hint); NtError(s)) return s;
    }
    std::vector<std::uint32_t> added;
    if (NTSTATUS s = fat.AllocateChain(static_cast<std::uint32_t>(needed - chain.size()), hint, added); NtError(s)) {
      return s;
    }
    // The new clusters are linked after the old last one; for an empty file the first new cluster
    // becomes the start set in the entry below.
    if (!chain.empty()) {
      if (NTSTATUS s = fat.Link(chain.back(), added.front()); NtError(s)) return s;
    }
    chain.insert(chain.end(), added.begin(), added.end());
    if (NTSTATUS s = UpdateFsInfo(volume, fat); NtError(s)) return s;
  }
  // A write past the end leaves a gap from the old size to start, which is zeroed so that earlier
  // cluster contents do not show up as file data.
  if (start > e.size) {
    // One cluster of zeros is reused, written piece by piece across each run.
    const std::vector<std::uint8_t> zeros(g.BytesPerCluster(), 0);
    NTSTATUS s =
        ForEachRun(g, chain, e.size, start - e.size, [&](std::uint64_t device, std::uint64_t, std::uint64_t n) {
          for (std::uint64_t at = 0; at < n; at += zeros.size()) {
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), n - at));
            if (NTSTATUS w = volume.image->Write(device + at, zeros.data(), piece); NtError(w)) return w;
          }
          return STATUS_SUCCESS;
        });
    if (NtError(s)) return s;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  NTSTATUS s = ForEachRun(g, chain, start, length, [&](std::uint64_t device, std::uint64_t at, std::uint64_t n) {
    return volume.image->Write(device, bytes + at, static_cast<std::size_t>(n));
  });
  if (NtError(s)) return s;
  // Set from the chain so that a file that was empty gets its first cluster.
  e.firstCluster = chain.empty() ? 0 : chain.front();
  // The size only grows; a write inside the file keeps it.
  e.size = static_cast<std::uint32_t>(std::max<std::uint64_t>(e.size, end));
  e.attributes |= kAttributeArchive;
  if (NTSTATUS u = UpdateEntry(volume, fat, file); NtError(u)) return u;
  // done is set only after the entry has been saved.
  done = length;
  return STATUS_SUCCESS;
}

NTSTATUS ReplaceData(FatVolume& volume, FatTable& fat, FatEntry& file, std::uint8_t attributes) {
  DirectoryEntry& e = file.entry;
  std::vector<std::uint32_t> chain;
  if (NTSTATUS s = fat.ReadChain(e.firstCluster, chain); NtError(s)) return s;
  // The entry is emptied and saved before the clusters are freed, so a failure in between leaves
  // unused clusters rather than an entry that points at free ones.
  e.firstCluster = 0;
  e.size = 0;
  e.attributes = attributes;
  if (NTSTATUS s = UpdateEntry(volume, fat, file); NtError(s)) return s;
  // A file without clusters needs no FAT or FSInfo change.
  if (chain.empty()) return STATUS_SUCCESS;
  if (NTSTATUS s = fat.FreeChain(chain); NtError(s)) return s;
  return UpdateFsInfo(volume, fat);
}

}  // namespace vh::fat
