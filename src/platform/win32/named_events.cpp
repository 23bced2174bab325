/*
 * Keeps named events as small text files in one folder shared by the machine's processes, so that
 * a Set in one process is seen by handles in another. EventFileName turns an event name into an
 * escaped file name, and DecodeFileName turns it back for listing. Each handle keeps a descriptor
 * that holds a shared flock on its event file. OpenLive probes that lock to tell whether any
 * handle still holds the file, and removes files that are neither held nor kept. Every change to a
 * state record happens under an exclusive flock on the folder's .lock file.
 */
#include "win32/named_events.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "win32/cross_process_pace.h"
#include "win32/status_errors.h"

namespace vh::win32 {
namespace {

namespace fs = std::filesystem;

// Appended to every event file; DecodeFileName skips any file without it, such as .lock.
constexpr const char* kSuffix = ".event";
constexpr std::size_t kMaxNameChars = 260;
// Checked on the escaped name with its suffix, since each escaped character takes five bytes.
constexpr std::size_t kMaxFileName = 255;

// Characters kept as they are in a file name; every other one is escaped as % followed by four hex
// digits.
bool PlainChar(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'-' || c == u'.';
}

std::optional<std::u16string> DecodeFileName(const std::string& file) {
  // A file named only the suffix, or lacking it, names no event.
  if (file.size() <= std::strlen(kSuffix) || !file.ends_with(kSuffix)) return std::nullopt;
  std::string body = file.substr(0, file.size() - std::strlen(kSuffix));
  std::u16string name;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '%') {
      // Plain bytes widen one to one, matching the ASCII-only characters that EventFileName leaves
      // unescaped.
      name.push_back(static_cast<char16_t>(static_cast<unsigned char>(body[i])));
      continue;
    }
    // A % needs four hex digits after it; for example, "%0041" decodes to u'A'.
    if (i + 4 >= body.size()) return std::nullopt;
    unsigned value = 0;
    if (std::sscanf(body.substr(i + 1, 4).c_str(), "%4x", &value) != 1) return std::nullopt;
    name.push_back(static_cast<char16_t>(value));
    // Skips the four digits; the loop's increment then steps past the last one.
    i += 4;
  }
  return name;
}

// Serializes the changes of all events of the machine.
class FolderLock {
 public:
  // Creates .lock on first use. A failed open or flock leaves fd_ at -1, so held() reports false
  // and callers back out.
  FolderLock(const fs::path& folder, bool exclusive) {
    fd_ = ::open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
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

constexpr std::size_t kStateLength = 38;

std::optional<EventState> ReadState(int fd) {
  char text[64] = {};
  // Reads from offset 0 without moving the file position. The last byte of the buffer stays zero,
  // so strtok_r always sees a terminated string.
  ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return std::nullopt;
  EventState state;
  bool kind = false, signalled = false, kept = false;
  char* save = nullptr;
  // Unknown words are skipped, and a later copy of a key overrides an earlier one.
  for (char* word = ::strtok_r(text, " \n", &save); word != nullptr; word = ::strtok_r(nullptr, " \n", &save)) {
    std::string w = word;
    if (w == "kind=manual" || w == "kind=auto") {
      state.manualReset = w == "kind=manual";
      kind = true;
    } else if (w == "state=signalled" || w == "state=reset") {
      state.signalled = w == "state=signalled";
      signalled = true;
    } else if (w == "kept=yes" || w == "kept=no") {
      state.kept = w == "kept=yes";
      kept = true;
    }
  }
  // All three keys must appear, so an empty or half-written file reads as no state.
  if (!kind || !signalled || !kept) return std::nullopt;
  return state;
}

// The line always has the same length, so one write replaces it whole.
bool WriteState(int fd, const EventState& state) {
  char text[kStateLength + 1];
  std::snprintf(text, sizeof text, "kind=%-6s state=%-9s kept=%-3s\n", state.manualReset ? "manual" : "auto",
                state.signalled ? "signalled" : "reset", state.kept ? "yes" : "no");
  // Overwrites the previous record at offset 0; a short write counts as failure.
  return ::pwrite(fd, text, kStateLength, 0) == static_cast<ssize_t>(kStateLength);
}

// Opens the event file when the event exists: kept, or held by a handle.
// A file that no handle holds any more is removed. Call under the folder's
// exclusive lock; the descriptor returned holds no lock of its own.
int OpenLive(const fs::path& file, EventState& state) {
  int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  auto read = ReadState(fd);
  // A non-blocking exclusive flock succeeds only when no descriptor holds a shared lock on the
  // file, that is, when no handle is open. The probe releases it at once so that it holds nothing.
  bool unheld = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (unheld) ::flock(fd, LOCK_UN);
  // A file marked kept=no is returned only while it is held. A file whose state cannot be read
  // counts as dead even when held.
  if (read && (read->kept || !unheld)) {
    state = *read;
    return fd;
  }
  ::close(fd);
  // Only unheld files are removed; a held file with an unreadable record is closed but left in
  // place.
  if (unheld) ::unlink(file.c_str());
  return -1;
}

bool MakeFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Success means the folder exists afterwards, whether or not it was just created.
  return fs::is_directory(folder, ec);
}

std::shared_ptr<NamedEvent> Hold(const fs::path& folder, std::u16string_view name, int fd, bool manualReset,
                                 ACCESS_MASK access) {
  // This shared lock is what marks the event as held for OpenLive. If taking it fails, the
  // descriptor is closed and no handle is made.
  if (::flock(fd, LOCK_SH) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_shared<NamedEvent>(folder, std::u16string(name), fd, manualReset, access);
}

}  // namespace

std::optional<std::string> EventFileName(std::u16string_view name, DWORD& error) {
  // Both prefixes map to one namespace. Each is stripped once, in order, so "Global\Local\x" loses
  // both, while "Local\Global\x" keeps a backslash and is refused.
  for (std::u16string_view prefix : {u"Global\\", u"Local\\"}) {
    if (name.starts_with(prefix)) name.remove_prefix(prefix.size());
  }
  // After the prefixes, any remaining backslash asks for a path that the single folder cannot
  // hold.
  if (name.empty() || name.find(u'\\') != std::u16string_view::npos) {
    error = name.empty() ? ERROR_INVALID_NAME : ERROR_PATH_NOT_FOUND;
    return std::nullopt;
  }
  if (name.size() >= kMaxNameChars) {
    error = ERROR_FILENAME_EXCED_RANGE;
    return std::nullopt;
  }
  std::string file;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char16_t c = name[i];
    // A leading dot is escaped too, so no event file name begins with a dot; for example, ".x"
    // becomes %002Ex.event.
    if (PlainChar(c) && !(i == 0 && c == u'.')) {
      file.push_back(static_cast<char>(c));
    } else {
      char escaped[8];
      // Writes the UTF-16 unit as four uppercase hex digits; for example, a space becomes %0020.
      std::snprintf(escaped, sizeof escaped, "%%%04X", static_cast<unsigned>(c));
      file += escaped;
    }
  }
  file += kSuffix;
  // Example: 100 characters that all need escaping make 500 bytes, which is over this limit even
  // though the name is under kMaxNameChars.
  if (file.size() > kMaxFileName) {
    error = ERROR_FILENAME_EXCED_RANGE;
    return std::nullopt;
  }
  return file;
}

NamedEvent::NamedEvent(fs::path folder, std::u16string name, int holdFd, bool manualReset, ACCESS_MASK access)
    : folder_(std::move(folder)), name_(std::move(name)), holdFd_(holdFd), manualReset_(manualReset), access_(access) {
  // Joins CrossProcessPace for the handle's lifetime; the destructor leaves it.
  CrossProcessPace::Instance().Join();
}

NamedEvent::~NamedEvent() {
  ::close(holdFd_);
  CrossProcessPace::Instance().Leave();
  DWORD error = 0;
  auto file = EventFileName(name_, error);
  // The hold descriptor is already closed, so if this was the last handle, OpenLive sees the file
  // unheld and removes it unless it is kept.
  FolderLock lock(folder_, true);
  if (!file || !lock.held()) return;
  EventState state;
  int fd = OpenLive(folder_ / *file, state);
  if (fd >= 0) ::close(fd);
}

bool NamedEvent::Signalled() const {
  FolderLock lock(folder_, false);
  // Reads under the shared folder lock, so a record is never seen halfway through a writer's
  // change.
  auto state = ReadState(holdFd_);
  return state && state->signalled;
}

void NamedEvent::Acquire() {
  // A manual-reset event stays signalled after a wait until Reset is called.
  if (manualReset_) return;
  Reset();
}

void NamedEvent::Set() {
  FolderLock lock(folder_, true);
  // Reads, changes and writes back under the exclusive folder lock, so Set and Reset from other
  // processes cannot interleave. The kind and kept fields are written back as they were read.
  if (auto state = ReadState(holdFd_)) {
    state->signalled = true;
    WriteState(holdFd_, *state);
  }
}

void NamedEvent::Reset() {
  FolderLock lock(folder_, true);
  if (auto state = ReadState(holdFd_)) {
    state->signalled = false;
    WriteState(holdFd_, *state);
  }
}

EventFolder::EventFolder(const fs::path& machineDir) : folder_(machineDir / "events") {}

std::shared_ptr<NamedEvent> EventFolder::Create(std::u16string_view name, bool manualReset, bool initialState,
                                                ACCESS_MASK access, bool& existed, DWORD& error) {
  existed = false;
  auto file = EventFileName(name, error);
  if (!file) return nullptr;
  // The folder is made before locking, because the lock file lives inside it.
  if (!MakeFolder(folder_)) {
    error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  FolderLock lock(folder_, true);
  if (!lock.held()) {
    error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  EventState state;
  // A live event is joined with its stored kind; the manualReset and initialState arguments are
  // then ignored.
  int fd = OpenLive(folder_ / *file, state);
  if (fd >= 0) {
    existed = true;
    return Hold(folder_, name, fd, state.manualReset, access);
  }
  // With no live event, O_TRUNC clears any dead or unreadable file left under the name before the
  // new record is written.
  fd = ::open((folder_ / *file).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || !WriteState(fd, EventState{manualReset, initialState, false})) {
    if (fd >= 0) ::close(fd);
    error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  return Hold(folder_, name, fd, manualReset, access);
}

std::shared_ptr<NamedEvent> EventFolder::Open(std::u16string_view name, ACCESS_MASK access, DWORD& error) {
  auto file = EventFileName(name, error);
  if (!file) return nullptr;
  FolderLock lock(folder_, true);
  EventState state;
  // Open does not create the folder. A missing folder makes the lock fail, and that is reported as
  // not found.
  int fd = lock.held() ? OpenLive(folder_ / *file, state) : -1;
  if (fd < 0) {
    error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  return Hold(folder_, name, fd, state.manualReset, access);
}

bool EventFolder::Keep(std::u16string_view name, bool manualReset, bool initialState, DWORD& error) {
  auto file = EventFileName(name, error);
  if (!file) return false;
  if (!MakeFolder(folder_)) {
    error = ERROR_ACCESS_DENIED;
    return false;
  }
  FolderLock lock(folder_, true);
  EventState state;
  int fd = lock.held() ? OpenLive(folder_ / *file, state) : -1;
  if (fd >= 0) {
    ::close(fd);
    error = ERROR_ALREADY_EXISTS;
    return false;
  }
  fd = ::open((folder_ / *file).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // The kept record is written and its descriptor closed without taking any lock, so the file
  // lasts only through its kept flag.
  bool written = fd >= 0 && WriteState(fd, EventState{manualReset, initialState, true});
  if (fd >= 0) ::close(fd);
  if (!written) error = ERROR_ACCESS_DENIED;
  return written;
}

bool EventFolder::Discard(std::u16string_view name, DWORD& error) {
  auto file = EventFileName(name, error);
  if (!file) return false;
  FolderLock lock(folder_, true);
  EventState state;
  int fd = lock.held() ? OpenLive(folder_ / *file, state) : -1;
  if (fd < 0) {
    error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  // Rewrites the record through the same descriptor with kept cleared; kind and signalled stay as
  // stored.
  state.kept = false;
  WriteState(fd, state);
  ::close(fd);
  // Gone now unless a handle still holds it.
  fd = OpenLive(folder_ / *file, state);
  if (fd >= 0) ::close(fd);
  return true;
}

std::vector<std::pair<std::u16string, EventState>> EventFolder::List() {
  std::vector<std::pair<std::u16string, EventState>> events;
  std::error_code ec;
  // No folder means no events, and the folder is not created.
  if (!fs::is_directory(folder_, ec)) return events;
  // The lock is exclusive, not shared, because OpenLive may unlink dead files during the scan.
  FolderLock lock(folder_, true);
  if (!lock.held()) return events;
  for (const auto& entry : fs::directory_iterator(folder_, ec)) {
    auto name = DecodeFileName(entry.path().filename().string());
    // Skips .lock and any file whose name does not decode.
    if (!name) continue;
    EventState state;
    int fd = OpenLive(entry.path(), state);
    if (fd < 0) continue;
    ::close(fd);
    events.emplace_back(*name, state);
  }
  // Sorted by UTF-16 code unit, not by locale.
  std::sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return events;
}

std::optional<EventState> EventFolder::Find(std::u16string_view name) {
  DWORD error = 0;
  auto file = EventFileName(name, error);
  std::error_code ec;
  // An invalid name or a missing folder yields nothing, and the error code is dropped.
  if (!file || !fs::is_directory(folder_, ec)) return std::nullopt;
  FolderLock lock(folder_, true);
  EventState state;
  int fd = lock.held() ? OpenLive(folder_ / *file, state) : -1;
  if (fd < 0) return std::nullopt;
  ::close(fd);
  return state;
}

}  // namespace vh::win32
