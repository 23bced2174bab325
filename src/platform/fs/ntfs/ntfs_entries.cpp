/*
 * Resolves paths on a mounted NTFS volume through libntfs-3g and creates, deletes and
 * re-attributes the entries found. FindEntry starts at the root record and calls LookUp for each
 * component. LookUp opens the directory, asks the library's index for the name, then opens the
 * file it names to fill an NtfsEntry. CreateEntry, DeleteEntry and SetAttributes first run the
 * matching soundness check and change the volume only if it passes. Errors are errno values, and
 * every inode opened here is closed before the call returns.
 */
#include "fs/ntfs/ntfs_entries.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "fs/ntfs/ntfs_soundness.h"
#include "libntfs3g.h"

namespace vh {
namespace {

// A library failure can leave errno at 0; reporting EIO keeps such a failure from reading as
// success. Callers clear errno before each library call so that an older value is not reported.
int LastError() { return errno != 0 ? errno : EIO; }

// Create and delete pass the length to the library as u8, so this limit keeps it from wrapping: a
// 256-character name would become length 0.
constexpr std::size_t kMaxNameLength = 255;

// The bits a program sets; the others (directory index, compression,
// sparseness...) belong to the file system.
constexpr std::uint32_t kSettableAttributes = 0x0001 | 0x0002 | 0x0004 | 0x0020;

// Keeps the inode's bits outside the mask and takes the masked bits from `attributes`. Example:
// flags 0x0821 with attributes 0x0002 gives 0x0800 | 0x0002 = 0x0802. Both dirty marks make
// closing the inode write the standard information and the file name copies.
void ApplyAttributes(ntfs_inode* file, std::uint32_t attributes) {
  std::uint32_t kept = le32_to_cpu(file->flags) & ~kSettableAttributes;
  file->flags = static_cast<FILE_ATTR_FLAGS>(cpu_to_le32(kept | (attributes & kSettableAttributes)));
  NInoSetDirty(file);
  NInoFileNameSetDirty(file);
}

// Converts unit by unit to little-endian with no validation, so the length in units is kept.
std::vector<ntfschar> ToNtfsName(const std::u16string& name) {
  std::vector<ntfschar> out(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) out[i] = cpu_to_le16(static_cast<u16>(name[i]));
  return out;
}

// The name of a file name attribute, which the record holds unaligned.
std::vector<ntfschar> NameOf(const FILE_NAME_ATTR* fn) {
  // file_name_length counts characters, so the copy is twice that many bytes.
  std::vector<ntfschar> name(fn->file_name_length);
  std::memcpy(name.data(), reinterpret_cast<const u8*>(fn) + offsetof(FILE_NAME_ATTR, file_name),
              name.size() * sizeof(ntfschar));
  return name;
}

// The inverse of ToNtfsName.
std::u16string FromNtfsName(const std::vector<ntfschar>& name) {
  std::u16string out(name.size(), u'\0');
  for (std::size_t i = 0; i < name.size(); ++i) out[i] = static_cast<char16_t>(le16_to_cpu(name[i]));
  return out;
}

// Pairs the record number with the record's sequence number, so a reused record number gives a
// different reference.
std::uint64_t ReferenceOf(const ntfs_inode* inode) {
  return MK_MREF(inode->mft_no, le16_to_cpu(inode->mrec->sequence_number));
}

// The name under which the directory holds the file, as stored: the long
// name that equals `asked` without regard to case, or the long name that
// goes with an equal short name.
std::u16string StoredName(ntfs_inode* file, std::uint64_t directory, const std::u16string& asked) {
  const ntfs_volume* vol = file->vol;
  std::vector<ntfschar> wanted = ToNtfsName(asked);
  std::u16string longName;
  bool shortMatch = false;
  ntfs_attr_search_ctx* ctx = ntfs_attr_get_search_ctx(file, nullptr);
  // Without a search context the asked spelling is returned unchanged.
  if (ctx == nullptr) return asked;
  // Walks every file name attribute of the file. Non-resident ones and names held in other
  // directories (other links of the file) are skipped.
  while (ntfs_attr_lookup(AT_FILE_NAME, AT_UNNAMED, 0, CASE_SENSITIVE, 0, nullptr, 0, ctx) == 0) {
    const ATTR_RECORD* a = ctx->attr;
    if (a->non_resident) continue;
    const auto* fn = reinterpret_cast<const FILE_NAME_ATTR*>(reinterpret_cast<const u8*>(a) +
                                                             le16_to_cpu(a->value_offset));
    // MREF_LE drops the sequence number, so `directory` must be a bare record number; LookUp
    // passes dir->mft_no.
    if (MREF_LE(fn->parent_directory) != directory) continue;
    std::vector<ntfschar> stored = NameOf(fn);
    bool equal = ntfs_names_are_equal(stored.data(), stored.size(), wanted.data(), wanted.size(), IGNORE_CASE,
                                      vol->upcase, vol->upcase_len);
    // A short name is only noted as matched; the answer is always a long name.
    if (fn->file_name_type == FILE_NAME_DOS) {
      shortMatch = shortMatch || equal;
      continue;
    }
    if (equal) {
      ntfs_attr_put_search_ctx(ctx);
      return FromNtfsName(stored);
    }
    // Keeps the last long name in this directory that did not match, for the case where only a
    // short name matched.
    longName = FromNtfsName(stored);
  }
  ntfs_attr_put_search_ctx(ctx);
  // Example: asking for PROGRA~1, with the short name PROGRA~1 and the long name "Program Files"
  // stored, returns "Program Files". If nothing matched, `asked` comes back as given.
  return shortMatch && !longName.empty() ? longName : asked;
}

// Looks one name up in a directory and describes what it names.
int LookUp(const NtfsVolume& volume, std::uint64_t directory, const std::u16string& name, NtfsEntry& entry) {
  if (name.size() > kMaxNameLength) return ENAMETOOLONG;
  ntfs_inode* dir = nullptr;
  if (int error = volume.OpenInode(directory, dir)) return error;
  std::vector<ntfschar> uname = ToNtfsName(name);
  errno = 0;
  // On failure the library returns -1 and sets errno, ENOENT for a missing name, which FindEntry
  // relies on.
  u64 found = ntfs_inode_lookup_by_name(dir, uname.data(), static_cast<int>(uname.size()));
  int error = found == static_cast<u64>(-1) ? LastError() : 0;
  ntfs_inode* file = nullptr;
  if (error == 0) {
    errno = 0;
    file = ntfs_inode_open(volume.raw(), MREF(found));
    if (file == nullptr) error = LastError() == ENOENT ? EIO : LastError();  // an index entry without its file
  }
  if (error == 0) {
    entry.reference = ReferenceOf(file);
    entry.parent = directory;
    // Passes the record number alone, since StoredName compares parents without sequence numbers.
    entry.name = StoredName(file, dir->mft_no, name);
    // The directory flag comes from the MFT record header; the attributes come from the inode's
    // standard information flags.
    entry.directory = (file->mrec->flags & MFT_RECORD_IS_DIRECTORY) != 0;
    entry.attributes = le32_to_cpu(file->flags);
    ntfs_inode_close(file);
  }
  ntfs_inode_close(dir);
  return error;
}

}  // namespace

int FindEntry(const NtfsVolume& volume, const std::vector<std::u16string>& path, NtfsEntry& entry) {
  errno = 0;
  // The root's reference carries its current sequence number. An empty path returns 0 and leaves
  // `entry` untouched.
  ntfs_inode* root = ntfs_inode_open(volume.raw(), FILE_root);
  if (root == nullptr) return LastError();
  std::uint64_t directory = ReferenceOf(root);
  ntfs_inode_close(root);
  for (std::size_t i = 0; i < path.size(); ++i) {
    const bool last = i + 1 == path.size();
    int error = LookUp(volume, directory, path[i], entry);
    // A missing last component still yields `parent` and `name` for CreateEntry, with `reference`
    // left 0.
    if (error == ENOENT && last) {
      entry = NtfsEntry{};
      entry.parent = directory;
      entry.name = path[i];
    }
    // A missing component before the last is reported as ENOTDIR, not ENOENT.
    if (error != 0) return error == ENOENT && !last ? ENOTDIR : error;
    if (!last && !entry.directory) return ENOTDIR;
    directory = entry.reference;
  }
  return 0;
}

int CreateEntry(const NtfsVolume& volume, bool directory, std::uint32_t attributes, NtfsEntry& entry) {
  if (entry.name.size() > kMaxNameLength) return ENAMETOOLONG;
  // The check runs before any write, so a volume that fails it is left as it was.
  if (int error = CheckCreationSound(volume, entry.parent)) return error;
  ntfs_inode* dir = nullptr;
  if (int error = volume.OpenInode(entry.parent, dir)) return error;
  std::vector<ntfschar> uname = ToNtfsName(entry.name);
  errno = 0;
  ntfs_inode* file =
      ntfs_create(dir, 0, uname.data(), static_cast<u8>(uname.size()), directory ? S_IFDIR : S_IFREG);
  int error = file == nullptr ? LastError() : 0;
  if (file != nullptr) {
    // The attributes are set before the close, so they are written with the new record.
    ApplyAttributes(file, attributes);
    entry.reference = ReferenceOf(file);
    entry.directory = directory;
    entry.attributes = le32_to_cpu(file->flags);
    // The directory's new index entry is still only in `dir`: the name's
    // copy there must be brought up to date through that same inode.
    errno = 0;
    if (ntfs_inode_close_in_dir(file, dir) != 0) error = LastError();
  }
  // `dir` is closed after the file so the index entry updated through it reaches the volume.
  ntfs_inode_close(dir);
  return error;
}

int DeleteEntry(const NtfsVolume& volume, const NtfsEntry& entry) {
  if (int error = CheckDeletionSound(volume, entry)) return error;
  ntfs_inode* dir = nullptr;
  if (int error = volume.OpenInode(entry.parent, dir)) return error;
  ntfs_inode* file = nullptr;
  // ntfs_delete is not reached on this path, so `dir` must be closed here.
  if (int error = volume.OpenInode(entry.reference, file)) {
    ntfs_inode_close(dir);
    return error;
  }
  std::vector<ntfschar> uname = ToNtfsName(entry.name);
  errno = 0;
  // Closes both inodes, whatever the outcome.
  int result = ntfs_delete(volume.raw(), nullptr, file, dir, uname.data(), static_cast<u8>(uname.size()));
  return result == 0 ? 0 : LastError();
}

int SetAttributes(const NtfsVolume& volume, std::uint64_t reference, std::uint32_t attributes) {
  if (int error = CheckFileChangeSound(volume, reference)) return error;
  ntfs_inode* file = nullptr;
  if (int error = volume.OpenInode(reference, file)) return error;
  ApplyAttributes(file, attributes);
  // The change time is stamped in memory; the close below writes it, and a close failure becomes
  // the result.
  ntfs_inode_update_times(file, NTFS_UPDATE_CTIME);
  errno = 0;
  return ntfs_inode_close(file) == 0 ? 0 : LastError();
}

}  // namespace vh
