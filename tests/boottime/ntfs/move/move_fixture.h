// The move engine's images and what a move must leave behind: the current
// file loaded as the stages load it, a free area found in libntfs-3g's
// bitmap, and the runs every attribute record of the moved list must map
// afterwards, compared with what libntfs-3g decodes.
#pragma once

#include <compare>
#include <map>
#include <string>
#include <vector>

#include "move_test_files.h"
#include "ntfs_volume_fixture.h"

namespace vhtest::ntfsmove {

using Runs = std::vector<vhtest::NtfsRun>;

// Images filled with every mix of the image maker, one for each cluster size.
inline constexpr vhtest::ntfsrecords::ImageRecipe kMoveImages[] = {
    {"Filled16MiB512B", 16, 512, true},
    {"Filled16MiB1KiB", 16, 1024, true},
    {"Filled16MiB2KiB", 16, 2048, true},
    {"Filled24MiB4KiB", 24, 4096, true},
};

enum class MoveKind { File, Attributes, Extent };

// One attribute record of a moved list.
struct Origin {
  LONGLONG record;
  ULONG type;
  ULONG instance;
  auto operator<=>(const Origin&) const = default;
};
using RunMap = std::map<Origin, Runs>;

// The runs of each attribute record of the list as it is now.
RunMap ListedRuns(const EXTENT_LIST* pList, LONGLONG llEntries);
// The same after the list (or its entry llEntry alone) moved to the destination.
RunMap RunsAfterMove(const EXTENT_LIST* pList, LONGLONG llEntries, MoveKind kind, LONGLONG llEntry,
                     LONGLONG llDestination);
// What libntfs-3g decodes from those attribute records of the file.
RunMap RunsOnDisk(const std::string& image, LONGLONG base, const RunMap& which);

// The first cluster of the last free area of n clusters in the bitmap; -1 when there is none.
LONGLONG FreeAreaNearEnd(const std::vector<std::uint8_t>& bitmap, LONGLONG llTotalClusters, LONGLONG n);

class MoveTest : public vhtest::ntfsrecords::NtfsVolumeTest {
 protected:
  // Makes the current file the one at path, its lists loaded through GetFrs.
  void LoadCurrentFile(const std::string& path);
  // The list a move of this kind works on.
  static const EXTENT_LIST* List(MoveKind kind);
  static LONGLONG Entries(MoveKind kind);
  // The clusters a move of this kind needs.
  static LONGLONG ClustersToMove(MoveKind kind, LONGLONG llEntry);
  // A free area of n clusters as libntfs-3g read the image at load.
  LONGLONG FreeArea(LONGLONG n) const;
  // Runs the entry point for the kind.
  static BOOL Move(MoveKind kind, LONGLONG llDestination, LONGLONG llEntry);
};

// What ntfs-check said about leaked clusters, empty when it found none.
std::string LeakLines(const std::string& checkOutput);

}  // namespace vhtest::ntfsmove
