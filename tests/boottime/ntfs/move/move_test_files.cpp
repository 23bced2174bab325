/*
 * Builds the move tests' special files in an NTFS image through libntfs-3g, each step mounting and
 * unmounting the image itself so what it wrote is on the image before the next step starts.
 * CreateFiles makes a file and its spacer in the root. Interleave then grows the file and the
 * spacer in turns, one mount per append, so the file's clusters are split into runs with spacer
 * clusters between them. AddSmallListFile first moves the unnamed stream to an extension record
 * under an attribute list, and AddFullRecordFile finally fills the base record with a resident
 * stream. Every libntfs-3g failure ends in Fail, which throws std::runtime_error.
 */
#include "move_test_files.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include "libntfs3g.h"

namespace vhtest::ntfsmove {
namespace {

// Widens each byte to one little-endian 16-bit unit, so only ASCII text comes out as written; no
// terminator is added, and the vector's size is the name's length in units.
std::vector<ntfschar> Name(const std::string& text) {
  std::vector<ntfschar> name;
  for (char c : text) name.push_back(cpu_to_le16(static_cast<ntfschar>(c)));
  return name;
}

void Fail(const std::string& what) { throw std::runtime_error("libntfs-3g: " + what); }

// Holds a mount and the open root for the object's lifetime; the destructor closes the root, then
// unmounts and throws through Fail if the unmount reports an error, hence noexcept(false).
struct Mounted {
  explicit Mounted(const std::string& image) : volume(ntfs_mount(image.c_str(), NTFS_MNT_NONE)) {
    if (volume == nullptr) Fail("cannot mount " + image);
    root = ntfs_inode_open(volume, FILE_root);
    if (root == nullptr) Fail("cannot open the root");
  }
  ~Mounted() noexcept(false) {
    ntfs_inode_close(root);
    if (ntfs_umount(volume, FALSE) != 0) Fail("cannot unmount");
  }
  // Creates a regular file directly in the root from a name without its leading slash; the caller
  // must close the returned inode before the mount ends.
  ntfs_inode* Create(const std::string& name) const {
    std::vector<ntfschar> units = Name(name);
    ntfs_inode* ni = ntfs_create(root, const_cpu_to_le32(0), units.data(), static_cast<u8>(units.size()), S_IFREG);
    if (ni == nullptr) Fail("cannot create " + name);
    return ni;
  }
  ntfs_volume* volume;
  ntfs_inode* root;
};

// An empty stream name opens the unnamed data stream through AT_UNNAMED with length zero; any
// other name opens the $DATA stream of that name.
ntfs_attr* OpenStream(ntfs_inode* ni, const std::string& stream) {
  std::vector<ntfschar> units = Name(stream);
  ntfs_attr* na =
      ntfs_attr_open(ni, AT_DATA, stream.empty() ? AT_UNNAMED : units.data(), static_cast<u32>(units.size()));
  if (na == nullptr) Fail("cannot open stream " + stream);
  return na;
}

ntfs_inode* OpenFile(ntfs_volume* volume, const std::string& path) {
  ntfs_inode* ni = ntfs_pathname_to_inode(volume, nullptr, path.c_str());
  if (ni == nullptr) Fail("cannot open " + path);
  return ni;
}

// Appends clusters of one byte to a stream in a mount of its own: a fresh
// mount allocates from the start of the data zone, so two files appended to
// in turns take clusters in turns.
void AppendClusters(const std::string& image, const std::string& path, const std::string& stream, s64 clusters,
                    char fill) {
  Mounted m(image);
  ntfs_inode* ni = OpenFile(m.volume, path);
  ntfs_attr* na = OpenStream(ni, stream);
  // Worked: 2 clusters on a volume of 1024-byte clusters give 2048 bytes, written at data_size so
  // they land after the stream's current end.
  const s64 bytes = clusters * m.volume->cluster_size;
  const std::vector<char> data(static_cast<std::size_t>(bytes), fill);
  if (ntfs_attr_pwrite(na, na->data_size, bytes, data.data()) != bytes) Fail("cannot write " + path);
  ntfs_attr_close(na);
  ntfs_inode_close(ni);
}

// Appends pieces of `clusters` clusters to the stream and to a spacer file in turns.
void Interleave(const std::string& image, const std::string& path, const std::string& stream, const std::string& spacer,
                int pieces, s64 clusters, char fill) {
  // Trace for 3 pieces of 2 clusters with fill 'a': 2 clusters of 'a' to the stream, 2 of 's' to
  // the spacer, then 'b' and 's', then 'c' and 's'; each piece gets the next fill letter.
  for (int k = 0; k < pieces; ++k) {
    AppendClusters(image, path, stream, clusters, static_cast<char>(fill + k));
    AppendClusters(image, spacer, "", clusters, 's');
  }
}

// One mount serves all the paths, and each new inode is closed as soon as it is made.
void CreateFiles(const std::string& image, const std::vector<std::string>& paths) {
  Mounted m(image);
  for (const std::string& path : paths) ntfs_inode_close(m.Create(path.substr(1)));
}

// Adds a named $DATA attribute holding value; an empty value gives an empty stream.
void AddStream(ntfs_inode* ni, const std::string& stream, const std::vector<char>& value) {
  std::vector<ntfschar> units = Name(stream);
  if (ntfs_attr_add(ni, AT_DATA, units.data(), static_cast<u8>(units.size()), reinterpret_cast<const u8*>(value.data()),
                    static_cast<s64>(value.size())) != 0) {
    Fail("cannot add stream " + stream);
  }
}

}  // namespace

// Three pieces of two clusters each, filled 'a' to 'c', each followed by two spacer clusters.
void AddThreeRunFile(const std::string& image) {
  CreateFiles(image, {kThreeRunFile, "/three-runs-spacer.bin"});
  Interleave(image, kThreeRunFile, "", "/three-runs-spacer.bin", 3, 2, 'a');
}

void AddSmallListFile(const std::string& image) {
  CreateFiles(image, {kSmallListFile, "/small-list-spacer.bin"});
  {
    Mounted m(image);
    ntfs_inode* file = OpenFile(m.volume, kSmallListFile);
    // The empty stream "alt" is added to the base record before the unnamed stream is moved out of
    // it.
    AddStream(file, "alt", {});
    ntfs_attr* data = OpenStream(file, "");
    // The unnamed stream, made non-resident, goes to an extension record under an attribute list.
    if (ntfs_inode_add_attrlist(file) != 0 || ntfs_attr_force_non_resident(data) != 0) Fail("cannot add the list");
    ntfs_attr_close(data);
    // Finds the unnamed $DATA record and moves it to an extension record; a null search context
    // also ends in Fail.
    ntfs_attr_search_ctx* search = ntfs_attr_get_search_ctx(file, nullptr);
    if (search == nullptr || ntfs_attr_lookup(AT_DATA, AT_UNNAMED, 0, CASE_SENSITIVE, 0, nullptr, 0, search) != 0 ||
        ntfs_attr_record_move_away(search, 0) != 0) {
      Fail("cannot move the unnamed stream to an extension record");
    }
    ntfs_attr_put_search_ctx(search);
    ntfs_inode_close(file);
  }
  // Three one-cluster pieces of the unnamed stream come first, then two two-cluster pieces of
  // "alt", each followed by spacer clusters.
  Interleave(image, kSmallListFile, "", "/small-list-spacer.bin", 3, 1, 'd');
  Interleave(image, kSmallListFile, "alt", "/small-list-spacer.bin", 2, 2, 'n');
}

void AddFullRecordFile(const std::string& image) {
  CreateFiles(image, {kFullRecordFile, "/full-record-spacer.bin"});
  // Twenty-four one-cluster pieces give the unnamed stream many runs before the base record is
  // filled.
  Interleave(image, kFullRecordFile, "", "/full-record-spacer.bin", 24, 1, 'f');
  Mounted m(image);
  ntfs_inode* file = OpenFile(m.volume, kFullRecordFile);
  // A resident record of a three-character name: 32 bytes of header and name, then the value.
  const s64 free = static_cast<s64>(le32_to_cpu(file->mrec->bytes_allocated)) - le32_to_cpu(file->mrec->bytes_in_use);
  // Fewer than 40 free bytes would leave less than 8 bytes for the pad's value, so that case is
  // treated as a record already full.
  if (free < 40) Fail("the base record is already full");
  // Worked: 120 free bytes give a pad value of 88 bytes, and 32 bytes of header and name plus 88
  // use all 120.
  AddStream(file, "pad", std::vector<char>(static_cast<std::size_t>(free - 32), 'p'));
  // Fails unless the add took exactly every free byte of the base record.
  if (le32_to_cpu(file->mrec->bytes_allocated) != le32_to_cpu(file->mrec->bytes_in_use)) {
    Fail("the padding stream did not fill the base record");
  }
  ntfs_inode_close(file);
}

// The caller chooses pieces and clustersPerPiece; fills run upward from 'A', one character per
// piece.
void AddLargeFragmentedFile(const std::string& image, int pieces, long long clustersPerPiece) {
  CreateFiles(image, {kLargeFragmentedFile, "/large-fragmented-spacer.bin"});
  Interleave(image, kLargeFragmentedFile, "", "/large-fragmented-spacer.bin", pieces, clustersPerPiece, 'A');
}

// Adds the three small files in turn, each with its own spacer; the large file is left to tests
// that choose its size.
void AddMoveTestFiles(const std::string& image) {
  AddThreeRunFile(image);
  AddSmallListFile(image);
  AddFullRecordFile(image);
}

}  // namespace vhtest::ntfsmove
