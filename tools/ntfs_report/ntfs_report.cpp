// ntfs-report IMAGE: how fragmented an NTFS volume is, read through
// libntfs-3g: files whose data lies in more than one piece, and how the free
// space is scattered. Shown before and after a boot-time run.
// First: libntfs-3g's headers define min and max macros that CLI11 cannot take.
#include "tool_command_line.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "libntfs3g.h"

namespace {

struct FileFigures {
  long long files = 0;       // non-resident unnamed data streams
  long long fragmented = 0;  // of those, the ones in more than one piece
  long long fragments = 0;   // pieces of all of them
};

struct FreeFigures {
  long long clusters = 0;
  long long runs = 0;
  long long largest = 0;
};

// Pieces of an attribute's clusters: runs that do not continue the previous one.
long long Pieces(ntfs_attr* na) {
  if (ntfs_attr_map_whole_runlist(na) != 0 || na->rl == nullptr) return 0;
  long long pieces = 0;
  LCN next = -1;
  for (runlist_element* rl = na->rl; rl->length != 0; ++rl) {
    if (rl->lcn < 0) continue;
    if (rl->lcn != next) ++pieces;
    next = rl->lcn + rl->length;
  }
  return pieces;
}

FileFigures CountFiles(ntfs_volume* vol) {
  FileFigures f;
  const long long records = vol->mft_na->initialized_size >> vol->mft_record_size_bits;
  for (long long mref = 0; mref < records; ++mref) {
    ntfs_inode* ni = ntfs_inode_open(vol, static_cast<MFT_REF>(mref));
    if (ni == nullptr) continue;
    if (ni->mrec->base_mft_record == 0) {
      ntfs_attr* na = ntfs_attr_open(ni, AT_DATA, AT_UNNAMED, 0);
      if (na != nullptr) {
        if (NAttrNonResident(na)) {
          long long pieces = Pieces(na);
          if (pieces > 0) {
            ++f.files;
            f.fragments += pieces;
            if (pieces > 1) ++f.fragmented;
          }
        }
        ntfs_attr_close(na);
      }
    }
    ntfs_inode_close(ni);
  }
  return f;
}

FreeFigures CountFree(ntfs_volume* vol) {
  FreeFigures f;
  unsigned char buffer[4096];
  long long run = 0;
  for (s64 pos = 0; pos * 8 < vol->nr_clusters; pos += static_cast<s64>(sizeof buffer)) {
    s64 got = ntfs_attr_pread(vol->lcnbmp_na, pos, sizeof buffer, buffer);
    if (got <= 0) break;
    for (s64 byte = 0; byte < got; ++byte) {
      for (int bit = 0; bit < 8; ++bit) {
        s64 lcn = (pos + byte) * 8 + bit;
        if (lcn >= vol->nr_clusters) break;
        if ((buffer[byte] >> bit) & 1) {
          if (run > 0) ++f.runs;
          if (run > f.largest) f.largest = run;
          run = 0;
        } else {
          ++run;
          ++f.clusters;
        }
      }
    }
  }
  if (run > 0) ++f.runs;
  if (run > f.largest) f.largest = run;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  auto tool = vh::tool::NewTool("ntfs-report",
                                "usage: ntfs-report IMAGE\n"
                                "the fragmented files and the free-space runs of an NTFS volume\n"
                                "exit status: 0 done, 1 failed, 2 wrong command line\n");
  std::string image;
  tool->add_option("IMAGE", image)->required();
  if (auto done = vh::tool::ParseCommandLine(*tool, argc, argv)) return *done;
  ntfs_log_set_handler(ntfs_log_handler_null);
  ntfs_volume* vol = ntfs_mount(image.c_str(), NTFS_MNT_RDONLY);
  if (vol == nullptr) {
    std::fprintf(stderr, "ntfs-report: %s is not an NTFS volume libntfs-3g can read\n", image.c_str());
    return vh::tool::kExitFailed;
  }
  FileFigures files = CountFiles(vol);
  FreeFigures free = CountFree(vol);
  std::printf("%s: NTFS %d.%d, %lld clusters of %u bytes\n", image.c_str(), vol->major_ver, vol->minor_ver,
              static_cast<long long>(vol->nr_clusters), vol->cluster_size);
  std::printf("  files with data on disk: %lld, fragmented: %lld, pieces in all: %lld\n", files.files,
              files.fragmented, files.fragments);
  std::printf("  free space: %lld clusters in %lld runs, the largest %lld clusters\n", free.clusters, free.runs,
              free.largest);
  ntfs_umount(vol, FALSE);
  return 0;
}
