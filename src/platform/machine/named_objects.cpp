/*
 * Keeps named events and semaphores as small files in the machine's events folder, one file per
 * name and type, so that every process of the machine shares them. Each file holds one fixed-width
 * state line. Changes run under an exclusive flock on events/.lock, and reads under a shared one.
 * A handle (NamedObjectHold) holds a shared flock on its object's file. OpenLive tests that lock
 * to decide whether an object still lives, and removes the file of an object that is neither kept
 * nor held. Store calls build a hold from a descriptor that is already locked. When the last hold
 * goes away, or a kept object is discarded, the file disappears.
 */
#include "machine/named_objects.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include "machine/cross_process_pace.h"
#include "text/utf.h"

namespace vh {
namespace {

namespace fs = std::filesystem;

// The limit counts name characters after the prefixes are stripped, before escaping. kMaxFileName
// below bounds the escaped file name itself.
constexpr std::size_t kMaxNameChars = 260;
constexpr std::size_t kMaxFileName = 255;

struct TypeFiles {
  NamedObjectType type;
  const char* suffix;
};
constexpr TypeFiles kTypeFiles[] = {{NamedObjectType::Event, ".event"}, {NamedObjectType::Semaphore, ".semaphore"}};

const char* SuffixOf(NamedObjectType type) {
  for (const TypeFiles& t : kTypeFiles) {
    if (t.type == type) return t.suffix;
  }
  return "";
}

// Only these ASCII characters go into a file name as they are. Every other character is escaped.
bool PlainChar(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'-' || c == u'.';
}

// The file an object's name is kept under.
NTSTATUS FileName(std::u16string_view name, NamedObjectType type, std::string& file) {
  for (std::u16string_view prefix : {u"Global\\", u"Local\\"}) {
    if (name.starts_with(prefix)) name.remove_prefix(prefix.size());
  }
  if (name.empty()) return STATUS_OBJECT_NAME_INVALID;
  // A backslash left over after the prefixes is taken as a path into a directory that does not
  // exist.
  if (name.find(u'\\') != std::u16string_view::npos) return STATUS_OBJECT_PATH_NOT_FOUND;
  if (name.size() >= kMaxNameChars) return STATUS_NAME_TOO_LONG;
  file.clear();
  for (std::size_t i = 0; i < name.size(); ++i) {
    char16_t c = name[i];
    // A leading '.' is escaped so that no file name starts with a dot, which keeps names apart
    // from ".lock", "." and "..". For example, ".a b" becomes "%002Ea%0020b.event".
    if (PlainChar(c) && !(i == 0 && c == u'.')) {
      file.push_back(static_cast<char>(c));
    } else {
      char escaped[8];
      // A char16_t is at most 0xFFFF, so the escape is always '%' and four hex digits, seven chars
      // plus the terminator in the buffer of 8. Escaping keeps the case of letters, so names that
      // differ only in case are different objects.
      std::snprintf(escaped, sizeof escaped, "%%%04X", static_cast<unsigned>(c));
      file += escaped;
    }
  }
  file += SuffixOf(type);
  // Escaping can make a name of under 260 characters longer than the 255-byte file name limit, for
  // example a short name made only of escaped characters.
  return file.size() > kMaxFileName ? STATUS_NAME_TOO_LONG : STATUS_SUCCESS;
}

std::optional<std::u16string> DecodeFileName(const std::string& file, NamedObjectType type) {
  std::string suffix = SuffixOf(type);
  // A file of another type, or the bare suffix with nothing before it, decodes to nothing. List
  // uses this to pick its type and skip .lock.
  if (file.size() <= suffix.size() || !file.ends_with(suffix)) return std::nullopt;
  std::string body = file.substr(0, file.size() - suffix.size());
  std::u16string name;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '%') {
      name.push_back(static_cast<char16_t>(static_cast<unsigned char>(body[i])));
      continue;
    }
    // The four hex digits must all be present. A '%' at index i needs indexes up to i+4 to exist.
    if (i + 4 >= body.size()) return std::nullopt;
    unsigned value = 0;
    if (std::sscanf(body.substr(i + 1, 4).c_str(), "%4x", &value) != 1) return std::nullopt;
    name.push_back(static_cast<char16_t>(value));
    i += 4;
  }
  return name;
}

// Serializes the changes of all objects of the machine.
class FolderLock {
 public:
  FolderLock(const fs::path& folder, bool exclusive) {
    fd_ = ::open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // If the lock file cannot be opened or locked, held() is false. Callers then return an error
    // or nothing rather than change state without the lock.
    if (fd_ >= 0 && ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

// A number of the state line, at most ten digits.
bool ParseNumber(const std::string& text, std::int32_t& out) {
  // At most ten digits, so the number fits a long long and stoll cannot throw. Values above
  // INT32_MAX are refused, and a minus sign is never accepted.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  long long value = std::stoll(text);
  if (value > INT32_MAX) return false;
  out = static_cast<std::int32_t>(value);
  return true;
}

std::optional<NamedObjectState> ReadState(int fd) {
  char text[96] = {};
  // One byte of the buffer stays zero, so strtok_r always finds a terminator. pread at offset 0
  // does not move the file position shared with the handle's descriptor.
  ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return std::nullopt;
  NamedObjectState state;
  // Each flag records that its field appeared, so a line missing a required word is refused
  // instead of read with default values. Unknown words are ignored.
  bool kind = false, signalled = false, kept = false, count = false, maximum = false;
  char* save = nullptr;
  for (char* word = ::strtok_r(text, " \n", &save); word != nullptr; word = ::strtok_r(nullptr, " \n", &save)) {
    std::string w = word;
    if (w == "kind=manual" || w == "kind=auto") {
      state.type = NamedObjectType::Event;
      state.manualReset = w == "kind=manual";
      kind = true;
    } else if (w == "kind=semaphore") {
      state.type = NamedObjectType::Semaphore;
      kind = true;
    } else if (w == "state=signalled" || w == "state=reset") {
      state.signalled = w == "state=signalled";
      signalled = true;
    } else if (w == "kept=yes" || w == "kept=no") {
      state.kept = w == "kept=yes";
      kept = true;
    } else if (w.starts_with("count=")) {
      count = ParseNumber(w.substr(6), state.count);
    } else if (w.starts_with("maximum=")) {
      maximum = ParseNumber(w.substr(8), state.maximum);
    }
  }
  if (!kind || !kept) return std::nullopt;
  // An event needs state=. A semaphore needs count and maximum, with count no larger than maximum.
  // A line that fails these checks counts as unreadable.
  if (state.type == NamedObjectType::Event && !signalled) return std::nullopt;
  if (state.type == NamedObjectType::Semaphore && (!count || !maximum || state.count > state.maximum)) {
    return std::nullopt;
  }
  return state;
}

// The line of one type always has the same length, so one write replaces it whole.
bool WriteState(int fd, const NamedObjectState& state) {
  char text[96];
  int length = 0;
  if (state.type == NamedObjectType::Semaphore) {
    length = std::snprintf(text, sizeof text, "kind=semaphore count=%-10d maximum=%-10d kept=%-3s\n", state.count,
                           state.maximum, state.kept ? "yes" : "no");
  } else {
    length = std::snprintf(text, sizeof text, "kind=%-6s state=%-9s kept=%-3s\n", state.manualReset ? "manual" : "auto",
                           state.signalled ? "signalled" : "reset", state.kept ? "yes" : "no");
  }
  // Success only when every byte was written.
  return ::pwrite(fd, text, static_cast<std::size_t>(length), 0) == length;
}

// Opens the object's file when the object exists: kept, or held by a handle.
// A file that no handle holds any more is removed. Call under the folder's
// exclusive lock; the descriptor returned holds no lock of its own.
int OpenLive(const fs::path& file, NamedObjectState& state) {
  // A file that does not exist means no object, and nothing is removed.
  int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  auto read = ReadState(fd);
  // flock locks belong to an open file description. This new descriptor can take the exclusive
  // lock only if no handle, in this process or another, holds its shared lock. The test lock is
  // dropped at once.
  bool unheld = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (unheld) ::flock(fd, LOCK_UN);
  // A readable object lives if it is kept or still held. An unreadable file is never returned. It
  // is unlinked only when no handle holds it.
  if (read && (read->kept || !unheld)) {
    state = *read;
    return fd;
  }
  ::close(fd);
  if (unheld) ::unlink(file.c_str());
  return -1;
}

// A handle's shared lock on its object's file, taken under the folder's
// lock so that no one removes the file before it is held.
bool Hold(int fd) { return ::flock(fd, LOCK_SH) == 0; }

// Whether an object of another type has the name. Call under the folder's
// exclusive lock.
bool TakenByOtherType(const fs::path& folder, std::u16string_view name, NamedObjectType type) {
  for (const TypeFiles& t : kTypeFiles) {
    std::string file;
    NamedObjectState state;
    // Another type whose file name is invalid or too long cannot hold the name, so it is skipped.
    if (t.type == type || NtError(FileName(name, t.type, file))) continue;
    int fd = OpenLive(folder / file, state);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
  }
  return false;
}

bool MakeFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Success is judged by the folder existing afterwards, so a folder that was already there also
  // counts.
  return fs::is_directory(folder, ec);
}

}  // namespace

// The directory prefix is compared without case. The rest is returned as it is and may be empty,
// which FileName later refuses.
NTSTATUS BaseNamedObjectName(std::u16string_view objectName, std::u16string_view& name) {
  constexpr std::u16string_view kDirectory = u"\\BaseNamedObjects\\";
  if (objectName.size() < kDirectory.size() || !EqualsNoCase(objectName.substr(0, kDirectory.size()), kDirectory)) {
    return STATUS_OBJECT_PATH_NOT_FOUND;
  }
  name = objectName.substr(kDirectory.size());
  return STATUS_SUCCESS;
}

NamedObjectHold::NamedObjectHold(fs::path folder, std::u16string name, NamedObjectType type, int fd)
    : folder_(std::move(folder)), name_(std::move(name)), type_(type), fd_(fd) {
  // Each hold joins CrossProcessPace when it is made and leaves it in the destructor, so Join and
  // Leave are always paired.
  CrossProcessPace::Instance().Join();
}

// The descriptor is closed first so that this hold's shared lock no longer counts. OpenLive then
// removes the file if no other handle holds it and it is not kept.
NamedObjectHold::~NamedObjectHold() {
  ::close(fd_);
  CrossProcessPace::Instance().Leave();
  std::string file;
  FolderLock lock(folder_, true);
  // Without the folder lock the file is left where it is, not removed.
  if (NtError(FileName(name_, type_, file)) || !lock.held()) return;
  NamedObjectState state;
  int fd = OpenLive(folder_ / file, state);
  if (fd >= 0) ::close(fd);
}

NamedObjectState NamedObjectHold::Read() const {
  FolderLock lock(folder_, false);
  // An unreadable line reads as a default NamedObjectState.
  return ReadState(fd_).value_or(NamedObjectState{});
}

// The read, the change and the write all happen under one exclusive folder lock, so changes from
// different processes cannot interleave. The state from before the change is returned. An
// unreadable line is not rewritten and gives a default state.
NamedObjectState NamedObjectHold::Change(const std::function<void(NamedObjectState&)>& change) {
  FolderLock lock(folder_, true);
  auto before = ReadState(fd_);
  if (!before) return NamedObjectState{};
  NamedObjectState after = *before;
  change(after);
  WriteState(fd_, after);
  return *before;
}

NamedObjectStore::NamedObjectStore(const fs::path& machineDir) : folder_(machineDir / "events") {}

NTSTATUS NamedObjectStore::Make(std::u16string_view name, const NamedObjectState& initial, bool openExisting,
                                int& fd) {
  std::string file;
  // Name and folder checks come before the lock. The exclusive lock then covers the type test, the
  // test for an existing object and the creation, so two creators cannot both make the same name.
  if (NTSTATUS s = FileName(name, initial.type, file); NtError(s)) return s;
  if (!MakeFolder(folder_)) return STATUS_ACCESS_DENIED;
  FolderLock lock(folder_, true);
  if (!lock.held()) return STATUS_ACCESS_DENIED;
  if (TakenByOtherType(folder_, name, initial.type)) return STATUS_OBJECT_TYPE_MISMATCH;
  NamedObjectState existing;
  fd = OpenLive(folder_ / file, existing);
  if (fd >= 0) {
    // On success the descriptor stays open with its shared lock and the existing state is not
    // changed. Without openExisting, an existing name is a collision.
    if (openExisting && Hold(fd)) return STATUS_OBJECT_NAME_EXISTS;
    ::close(fd);
    return openExisting ? STATUS_ACCESS_DENIED : STATUS_OBJECT_NAME_COLLISION;
  }
  // O_TRUNC starts the file empty before the state line is written, whether it is new or left
  // over.
  fd = ::open((folder_ / file).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // The creator's hold is taken before the folder lock is released, so the new object cannot be
  // removed as unheld in between.
  if (fd >= 0 && WriteState(fd, initial) && Hold(fd)) return STATUS_SUCCESS;
  if (fd >= 0) ::close(fd);
  return STATUS_ACCESS_DENIED;
}

NTSTATUS NamedObjectStore::Create(std::u16string_view name, const NamedObjectState& initial, bool openExisting,
                                  std::unique_ptr<NamedObjectHold>& out) {
  int fd = -1;
  NTSTATUS status = Make(name, initial, openExisting, fd);
  if (NtError(status)) return status;
  // The hold takes over the descriptor and its shared lock from Make.
  out.reset(new NamedObjectHold(folder_, std::u16string(name), initial.type, fd));
  return status;
}

NTSTATUS NamedObjectStore::Open(std::u16string_view name, NamedObjectType type,
                                std::unique_ptr<NamedObjectHold>& out) {
  std::string file;
  if (NTSTATUS s = FileName(name, type, file); NtError(s)) return s;
  int fd = -1;
  {
    FolderLock lock(folder_, true);
    NamedObjectState state;
    if (lock.held()) fd = OpenLive(folder_ / file, state);
    if (fd < 0) {
      // With no live file of this type, a live object of another type with the same name is
      // reported as a type mismatch rather than not found.
      return lock.held() && TakenByOtherType(folder_, name, type) ? STATUS_OBJECT_TYPE_MISMATCH
                                                                  : STATUS_OBJECT_NAME_NOT_FOUND;
    }
    if (!Hold(fd)) {
      ::close(fd);
      return STATUS_ACCESS_DENIED;
    }
  }
  out.reset(new NamedObjectHold(folder_, std::u16string(name), type, fd));
  return STATUS_SUCCESS;
}

NTSTATUS NamedObjectStore::Keep(std::u16string_view name, NamedObjectState initial) {
  initial.kept = true;
  int fd = -1;
  NTSTATUS status = Make(name, initial, false, fd);
  if (NtError(status)) return status;
  ::close(fd);
  return STATUS_SUCCESS;
}

NTSTATUS NamedObjectStore::Discard(std::u16string_view name, NamedObjectType type) {
  std::string file;
  if (NTSTATUS s = FileName(name, type, file); NtError(s)) return s;
  FolderLock lock(folder_, true);
  NamedObjectState state;
  int fd = lock.held() ? OpenLive(folder_ / file, state) : -1;
  if (fd < 0) return STATUS_OBJECT_NAME_NOT_FOUND;
  // The object stops being kept, but the rest of its state is left as it was.
  state.kept = false;
  WriteState(fd, state);
  ::close(fd);
  // Gone now unless a handle still holds it.
  fd = OpenLive(folder_ / file, state);
  if (fd >= 0) ::close(fd);
  return STATUS_SUCCESS;
}

std::vector<std::pair<std::u16string, NamedObjectState>> NamedObjectStore::List(NamedObjectType type) {
  std::vector<std::pair<std::u16string, NamedObjectState>> objects;
  std::error_code ec;
  if (!fs::is_directory(folder_, ec)) return objects;
  // The exclusive lock is taken even to list, because OpenLive may remove the files of objects
  // that no longer live.
  FolderLock lock(folder_, true);
  if (!lock.held()) return objects;
  for (const auto& entry : fs::directory_iterator(folder_, ec)) {
    auto name = DecodeFileName(entry.path().filename().string(), type);
    if (!name) continue;
    NamedObjectState state;
    int fd = OpenLive(entry.path(), state);
    if (fd < 0) continue;
    ::close(fd);
    objects.emplace_back(*name, state);
  }
  // Names are sorted by char16_t value, so the order is the same in every process and on every
  // call.
  std::sort(objects.begin(), objects.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return objects;
}

std::optional<NamedObjectState> NamedObjectStore::Find(std::u16string_view name, NamedObjectType type) {
  std::string file;
  std::error_code ec;
  if (NtError(FileName(name, type, file)) || !fs::is_directory(folder_, ec)) return std::nullopt;
  // Exclusive for the same reason as List: looking an object up may remove its dead file.
  FolderLock lock(folder_, true);
  NamedObjectState state;
  int fd = lock.held() ? OpenLive(folder_ / file, state) : -1;
  if (fd < 0) return std::nullopt;
  ::close(fd);
  return state;
}

}  // namespace vh
