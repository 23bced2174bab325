#include "machine/object_namespace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "machine/keyboard_setup.h"
#include "machine/volume_device.h"
#include "ntfile.h"
#include "text/utf.h"

namespace vh {
namespace {

// The size test comes first so that substr never yields a prefix shorter than the one compared.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Rejects empty, "." and ".." components, control characters below 0x20 and the characters NT
// forbids in file names; a backslash cannot reach here because Parse splits on it.
bool ValidComponent(std::u16string_view c) {
  if (c.empty() || c == u"." || c == u"..") return false;
  for (char16_t ch : c) {
    if (ch < 0x20 || std::u16string_view(u"/<>:\"|?*").find(ch) != std::u16string_view::npos) return false;
  }
  return true;
}

// Finds the entry of a host folder that matches a name in any case.
std::string MatchEntry(const std::string& folder, std::u16string_view name) {
  // The exact spelling is tried first, so an exact hit needs no folder scan; lstat lets a dangling
  // symbolic link still count as present.
  std::string exact = Utf16ToUtf8(name);
  struct stat st {};
  if (::lstat((folder + "/" + exact).c_str(), &st) == 0) return exact;
  DIR* dir = ::opendir(folder.c_str());
  // An unreadable folder, like a folder with no match, falls back to the spelling asked for, which
  // is then the name a new file gets.
  if (dir == nullptr) return exact;
  std::string found = exact;
  while (dirent* e = ::readdir(dir)) {
    // The first entry equal in any case wins; when several differ only in case, readdir order
    // decides.
    if (EqualsNoCase(Utf8ToUtf16(e->d_name), name)) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// GENERIC_ALL counts as every kind of access in all three tests.
bool WantsRead(ACCESS_MASK a) { return (a & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0; }
bool WantsWrite(ACCESS_MASK a) {
  return (a & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
}
bool WantsDelete(ACCESS_MASK a) { return (a & (DELETE | GENERIC_ALL)) != 0; }

}  // namespace

NTSTATUS ObjectNamespace::Parse(const std::u16string& name, ParsedName& parsed) const {
  std::u16string_view rest = name;
  if (StartsWithNoCase(rest, u"\\DosDevices\\")) {
    rest.remove_prefix(12);
  } else if (StartsWithNoCase(rest, u"\\??\\")) {
    rest.remove_prefix(4);
  } else {
    return STATUS_OBJECT_NAME_NOT_FOUND;
  }
  if (rest.size() < 2 || rest[1] != u':' || rest[0] > 0x7F) return STATUS_OBJECT_NAME_INVALID;
  parsed.drive = config_.FindDrive(static_cast<char>(rest[0]));
  if (parsed.drive == nullptr) return STATUS_OBJECT_PATH_NOT_FOUND;
  rest.remove_prefix(2);
  // "X:" alone leaves components empty and root false, which OpenFile reads as the volume device.
  if (rest.empty()) return STATUS_SUCCESS;
  if (rest[0] != u'\\') return STATUS_OBJECT_NAME_INVALID;
  rest.remove_prefix(1);
  parsed.root = rest.empty();
  while (!rest.empty()) {
    std::size_t end = rest.find(u'\\');
    std::u16string_view part = rest.substr(0, end);
    if (!ValidComponent(part)) return STATUS_OBJECT_NAME_INVALID;
    parsed.components.emplace_back(part);
    // A trailing backslash ends the loop without adding a component, while a doubled one yields an
    // empty component, which ValidComponent rejects.
    rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
  }
  return STATUS_SUCCESS;
}

// Each component is matched in the folder built so far; every component but the last must be an
// existing directory, so a new file can be named in an existing folder but a chain of missing
// folders fails.
NTSTATUS ObjectNamespace::HostPath(const ParsedName& parsed, std::string& path) const {
  path = parsed.drive->path;
  for (std::size_t i = 0; i < parsed.components.size(); ++i) {
    const std::string entry = MatchEntry(path, parsed.components[i]);
    path += '/';
    path += entry;
    if (i + 1 < parsed.components.size()) {
      struct stat st {};
      if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return STATUS_OBJECT_PATH_NOT_FOUND;
    }
  }
  return STATUS_SUCCESS;
}

bool ObjectNamespace::ShareConflict(const std::string& path, ACCESS_MASK access, ULONG share) {
  // Expired entries are pruned first so that the loop below only sees handles still open.
  std::erase_if(openFiles_, [](const auto& w) { return w.expired(); });
  for (const auto& weak : openFiles_) {
    auto other = weak.lock();
    if (other->path() != path) continue;
    // The test runs both ways: the new access must be allowed by the other handle's share, and the
    // other handle's access by the new share. Example: an open reader sharing only FILE_SHARE_READ
    // makes a write open conflict, and so does a reader asking read while the new open shares
    // nothing. Paths are compared as exact host strings.
    if ((WantsRead(access) && !(other->share() & FILE_SHARE_READ)) ||
        (WantsWrite(access) && !(other->share() & FILE_SHARE_WRITE)) ||
        (WantsDelete(access) && !(other->share() & FILE_SHARE_DELETE)) ||
        (WantsRead(other->access()) && !(share & FILE_SHARE_READ)) ||
        (WantsWrite(other->access()) && !(share & FILE_SHARE_WRITE)) ||
        (WantsDelete(other->access()) && !(share & FILE_SHARE_DELETE))) {
      return true;
    }
  }
  return false;
}

NTSTATUS ObjectNamespace::OpenFile(const OpenRequest& request, std::shared_ptr<FileObject>& out,
                                   ULONG_PTR& information) {
  // Keyboard class names are tried before any drive parsing; a returned status ends the open.
  if (auto keyboard = OpenKeyboardClass(request, out, information)) return *keyboard;
  ParsedName parsed;
  if (NTSTATUS s = Parse(request.name, parsed); NtError(s)) return s;
  // A bare drive opens its device, which only volume drives have; the unbuffered flag follows
  // FILE_NO_INTERMEDIATE_BUFFERING.
  if (parsed.components.empty() && !parsed.root) {
    if (parsed.drive->kind != DriveKind::Volume) return STATUS_INVALID_DEVICE_REQUEST;
    std::shared_ptr<VolumeDevice> device;
    NTSTATUS s = VolumeDevice::Open(*parsed.drive, fileSystems_, request.access,
                                    (request.options & FILE_NO_INTERMEDIATE_BUFFERING) != 0, clock_, device);
    if (NtError(s)) return s;
    out = device;
    information = FILE_OPENED;
    return STATUS_SUCCESS;
  }
  if (parsed.drive->kind == DriveKind::Volume) {
    NTSTATUS status = STATUS_SUCCESS;
    // A failed mount returns the status Mount set.
    auto driver = fileSystems_.Mount(*parsed.drive, status);
    if (!driver) return status;
    if (parsed.root) return driver->OpenRoot(request, out, information);
    return driver->OpenFile(parsed.components, request, out, information);
  }
  std::string path;
  if (NTSTATUS s = HostPath(parsed, path); NtError(s)) return s;
  return OpenHostFile(request, path, out, information);
}

NTSTATUS ObjectNamespace::OpenHostFile(const OpenRequest& request, const std::string& path,
                                       std::shared_ptr<FileObject>& out, ULONG_PTR& information) {
  struct stat st {};
  bool exists = ::stat(path.c_str(), &st) == 0;
  bool isDir = exists && S_ISDIR(st.st_mode);
  const ULONG d = request.disposition;
  // Dispositions beyond FILE_OVERWRITE_IF, the highest NT defines, are refused.
  if (d > FILE_OVERWRITE_IF) return STATUS_INVALID_PARAMETER;
  if (exists && d == FILE_CREATE) return STATUS_OBJECT_NAME_COLLISION;
  if (!exists && (d == FILE_OPEN || d == FILE_OVERWRITE)) return STATUS_OBJECT_NAME_NOT_FOUND;
  bool wantDir = (request.options & FILE_DIRECTORY_FILE) != 0;
  if (exists && isDir && (request.options & FILE_NON_DIRECTORY_FILE)) return STATUS_FILE_IS_A_DIRECTORY;
  if (exists && !isDir && wantDir) return STATUS_NOT_A_DIRECTORY;
  // A folder opened without FILE_DIRECTORY_FILE may be read but not opened for writing.
  if (exists && isDir && !wantDir && WantsWrite(request.access)) return STATUS_FILE_IS_A_DIRECTORY;
  // Sharing is checked before anything is created, so a refused open leaves no new file or folder
  // behind.
  if (ShareConflict(path, request.access, request.share)) return STATUS_SHARING_VIOLATION;

  bool create = !exists;
  // Only an existing regular file is truncated; an existing folder with an overwrite disposition
  // is simply opened, and FILE_SUPERSEDE truncates in place.
  bool truncate = exists && !isDir && (d == FILE_OVERWRITE || d == FILE_OVERWRITE_IF || d == FILE_SUPERSEDE);
  if (create && wantDir) {
    if (::mkdir(path.c_str(), 0755) != 0) return StatusFromErrno(errno);
    isDir = true;
  }
  int flags = O_CLOEXEC;
  if (isDir) {
    flags |= O_RDONLY | O_DIRECTORY;
  } else {
    // Creating or truncating opens read-write so that O_CREAT and O_TRUNC take effect even when
    // only read access was asked.
    flags |= WantsWrite(request.access) || truncate || create ? O_RDWR : O_RDONLY;
    // O_EXCL makes a file that appeared since the stat fail the open with EEXIST rather than be
    // overwritten.
    if (create) flags |= O_CREAT | O_EXCL;
    if (truncate) flags |= O_TRUNC;
  }
  int fd = ::open(path.c_str(), flags, 0644);
  // ENOENT here means a missing parent folder, which NT reports as a path not found.
  if (fd < 0) return errno == ENOENT ? STATUS_OBJECT_PATH_NOT_FOUND : StatusFromErrno(errno);
  auto file = std::make_shared<HostFile>(fd, path, request.access, request.share, isDir,
                                         (request.options & FILE_DELETE_ON_CLOSE) != 0);
  // Recorded for ShareConflict; the weak pointer lets the entry lapse once every owner drops the
  // file.
  openFiles_.push_back(file);
  out = file;
  // Example: a new file gives FILE_CREATED, FILE_SUPERSEDE on an existing file FILE_SUPERSEDED,
  // FILE_OPEN_IF on an existing file FILE_OPENED.
  information = create     ? FILE_CREATED
                : truncate ? (d == FILE_SUPERSEDE ? FILE_SUPERSEDED : FILE_OVERWRITTEN)
                           : FILE_OPENED;
  return STATUS_SUCCESS;
}

NTSTATUS ObjectNamespace::DeleteFile(const std::u16string& name) {
  ParsedName parsed;
  if (NTSTATUS s = Parse(name, parsed); NtError(s)) return s;
  // With no components the name is a device or a root folder, neither of which can be deleted.
  if (parsed.components.empty()) return STATUS_CANNOT_DELETE;
  if (parsed.drive->kind == DriveKind::Volume) {
    NTSTATUS status = STATUS_SUCCESS;
    auto driver = fileSystems_.Mount(*parsed.drive, status);
    if (!driver) return status;
    return driver->DeleteFile(parsed.components);
  }
  std::string path;
  if (NTSTATUS s = HostPath(parsed, path); NtError(s)) return s;
  struct stat st {};
  // lstat so that a symbolic link is itself removed rather than its target.
  if (::lstat(path.c_str(), &st) != 0) return StatusFromErrno(errno);
  // Deleting counts as an open asking DELETE with full share, so it conflicts exactly when some
  // open handle lacks FILE_SHARE_DELETE.
  if (ShareConflict(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
    return STATUS_SHARING_VIOLATION;
  }
  // rmdir fails on a folder that is not empty; the errno becomes the status.
  int rc = S_ISDIR(st.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
  return rc == 0 ? STATUS_SUCCESS : StatusFromErrno(errno);
}

}  // namespace vh
