// Files the move tests need that the image maker does not make, written
// through libntfs-3g: few runs in known records, and a base record without
// a free byte. Plain C++ types only; libntfs-3g's headers stay inside.
#pragma once

#include <string>

namespace vhtest::ntfsmove {

// A file whose data lies in exactly three runs of one attribute record.
inline constexpr const char* kThreeRunFile = "/three-runs.bin";
// A file with an attribute list: its unnamed stream in an extension record
// and its stream "alt" in the base record, each in a few runs.
inline constexpr const char* kSmallListFile = "/small-list.bin";
// A file of many one-cluster runs whose base record a resident stream fills to the last byte.
inline constexpr const char* kFullRecordFile = "/full-record.bin";
// A large file of equal pieces, each followed by a piece of a spacer file.
inline constexpr const char* kLargeFragmentedFile = "/large-fragmented.bin";

void AddThreeRunFile(const std::string& image);
void AddSmallListFile(const std::string& image);
void AddFullRecordFile(const std::string& image);
void AddLargeFragmentedFile(const std::string& image, int pieces, long long clustersPerPiece);
// Every file above but the large one.
void AddMoveTestFiles(const std::string& image);

}  // namespace vhtest::ntfsmove
