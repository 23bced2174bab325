// ntfs-report IMAGE [--picture FILE]: how fragmented an NTFS volume is, read
// through libntfs-3g: files whose data lies in more than one piece, how the
// free space is scattered, and a picture of the clusters. Shown before and
// after a boot-time run.
// First: libntfs-3g's headers define min and max macros that CLI11 cannot take.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "libntfs3g.h"
#include "ntfs_cluster_uses.h"
#include "tool_command_line.h"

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
          long long pieces = vh::tools::Pieces(na);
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
                                "usage: ntfs-report IMAGE [--picture FILE]\n"
                                "the fragmented files and the free-space runs of an NTFS volume;\n"
                                "--picture draws its clusters as a PNG\n"
                                "exit status: 0 done, 1 failed, 2 wrong command line\n");
  std::string image, picture;
  tool->add_option("IMAGE", image)->required();
  tool->add_option("--picture", picture);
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
  std::printf("  files with data on disk: %lld, fragmented: %lld, pieces in all: %lld\n", files.files, files.fragmented,
              files.fragments);
  std::printf("  free space: %lld clusters in %lld runs, the largest %lld clusters\n", free.clusters, free.runs,
              free.largest);
  int status = vh::tool::kExitDone;
  if (!picture.empty()) {
    const std::vector<vh::tools::ClusterUse> uses = vh::tools::NtfsClusterUses(vol);
    std::string error;
    if (vh::tools::DrawClusterPicture(uses, picture, error)) {
      std::printf("  picture: %s, %llu clusters a cell: %s\n", picture.c_str(),
                  static_cast<unsigned long long>(vh::tools::ClustersPerCell(uses.size())),
                  vh::tools::ClusterPictureLegend(uses).c_str());
    } else {
      std::fprintf(stderr, "ntfs-report: %s\n", error.c_str());
      status = vh::tool::kExitFailed;
    }
  }
  ntfs_umount(vol, FALSE);
  return status;
}
