/*
 * Loads, creates and saves machine folders on the host file system. Create checks and settles the
 * drive map, then writes the default hive and machine.ini through WriteFileAtomically, and removes
 * what it made if any step fails. Open can take an exclusive lock on DIR/.lock for a writer, then
 * parses machine.ini and registry.reg into a Machine. The Machine keeps that lock until it is
 * destroyed. SaveRegistry and SaveConfig are refused on a read-only machine and replace their file
 * whole.
 */
#include "machine/machine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "machine/machine_error.h"

namespace vh {

namespace fs = std::filesystem;

std::string ReadWholeFile(const fs::path& path) {
  // Binary mode keeps CR bytes and every other byte exactly as stored, so the text that is parsed
  // is the text on disk.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw MachineError("cannot read " + path.string() + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The bytes go to PATH.tmp first and only a successful rename puts them at PATH. A reader
// therefore sees either the old file or the whole new one, and on any failure the old file is left
// untouched.
void WriteFileAtomically(const fs::path& path, const std::string& bytes) {
  fs::path temp = path;
  temp += ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw MachineError("cannot write " + temp.string() + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A write cut short by a signal is retried. A short write is not an error: the loop resumes at
    // the first byte not yet written.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // errno is copied before close and unlink can overwrite it.
      std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(temp.c_str());
      throw MachineError("cannot write " + temp.string() + ": " + why);
    }
    done += static_cast<std::size_t>(n);
  }
  // fsync and close both run before the result is checked, so the descriptor is closed even when
  // the sync fails. The data reaches the disk before the rename makes it visible under PATH.
  bool synced = ::fsync(fd) == 0;
  bool closed = ::close(fd) == 0;
  if (!synced || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
    std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    throw MachineError("cannot replace " + path.string() + ": " + why);
  }
}

namespace {

// Checks the drives of a new machine and settles each one's kind and
// absolute path: a folder makes a folder drive, an image file or a block
// device a volume drive.
void SettleDrives(MachineConfig& config) {
  // Letters already handled, one char each, used to refuse a letter given twice.
  std::string seen;
  for (auto& d : config.drives) {
    std::string name = std::string(1, d.letter) + ":";
    // Only upper case counts: a lower-case letter handed to Create directly is refused here.
    // ParseDriveLetter upper-cases letters read from machine.ini.
    if (d.letter < 'A' || d.letter > 'Z') throw MachineError("'" + name + "' is not a drive letter");
    if (seen.find(d.letter) != std::string::npos) throw MachineError("drive " + name + " is given twice");
    seen += d.letter;
    std::error_code ec;
    // canonical fails for a path that does not exist. On success it gives an absolute path with
    // links resolved, so the machine does not depend on the working directory it was made from.
    fs::path p = fs::canonical(d.path, ec);
    if (ec) throw MachineError("drive " + name + " " + d.path + ": " + ec.message());
    if (fs::is_directory(p, ec)) {
      d.kind = DriveKind::Folder;
    } else if (fs::is_regular_file(p, ec) || fs::is_block_file(p, ec)) {
      d.kind = DriveKind::Volume;
    } else {
      throw MachineError("drive " + name + " " + d.path + " is neither a folder, an image file nor a block device");
    }
    d.path = p.string();
  }
}

void WriteNewMachine(const fs::path& dir, MachineConfig& config) {
  // A machine always has an A: drive. Without one it gets DIR/a as a removable folder drive with
  // 512-byte sectors, put first in the drive list.
  if (config.FindDrive('A') == nullptr) {
    // The filesystem calls here may throw filesystem_error. Create catches it, cleans up and
    // rethrows it as a MachineError.
    fs::create_directory(dir / "a");
    config.drives.insert(config.drives.begin(), Drive{'A', DriveKind::Folder, fs::canonical(dir / "a").string(),
                                                      DriveType::Removable, 512});
  }
  // The registry is written before machine.ini, the file Open and Create test for. A folder
  // interrupted between the two writes is therefore not taken for a machine.
  WriteFileAtomically(dir / Machine::kRegistryFile, DefaultHive(config.os).Serialize());
  WriteFileAtomically(dir / Machine::kConfigFile, SerializeMachineConfig(config));
}

}  // namespace

void Machine::Create(const fs::path& dir, MachineConfig config) {
  std::error_code ec;
  // An existing machine.ini is reported before the more general not-empty check, so the message
  // names the real case.
  if (fs::exists(dir / kConfigFile, ec)) throw MachineError(dir.string() + " already holds a machine");
  bool existed = fs::exists(dir, ec);
  if (existed && !(fs::is_directory(dir, ec) && fs::is_empty(dir, ec))) {
    throw MachineError(dir.string() + " already exists and is not an empty folder");
  }
  // Drives are checked before anything is created, so bad drives leave no folder behind.
  SettleDrives(config);
  if (!existed) {
    fs::create_directories(dir, ec);
    if (ec) throw MachineError("cannot create " + dir.string() + ": " + ec.message());
  }
  // A machine is made whole or not at all: on failure the folder is left as it was.
  try {
    WriteNewMachine(dir, config);
  } catch (const std::exception& e) {
    // The folder was empty or new before Create, so everything in it was written here and all of
    // it is removed.
    for (const auto& entry : fs::directory_iterator(dir, ec)) fs::remove_all(entry.path(), ec);
    if (!existed) fs::remove(dir, ec);
    // A MachineError is rethrown as it is. Any other exception, such as a filesystem_error,
    // becomes a MachineError that names the folder.
    if (dynamic_cast<const MachineError*>(&e) != nullptr) throw;
    throw MachineError("cannot create " + dir.string() + ": " + e.what());
  }
}

std::unique_ptr<Machine> Machine::Open(const fs::path& dir, MachineAccess access) {
  std::error_code ec;
  if (!fs::exists(dir, ec)) throw MachineError("machine " + dir.string() + " does not exist");
  if (!fs::exists(dir / kConfigFile, ec)) {
    throw MachineError(dir.string() + " is not a machine folder (no " + kConfigFile + ")");
  }
  // Readers take no lock, so a machine can be read while a program writes it
  // (files are replaced whole) and from a folder the reader may not write.
  int fd = -1;
  if (access == MachineAccess::ReadWrite) {
    // This lock file is separate from the one in events/ that serializes named-object changes.
    fd = ::open((dir / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw MachineError("cannot open " + (dir / ".lock").string() + ": " + std::strerror(errno));
    // LOCK_NB makes a second writer fail at once instead of waiting. The lock lasts as long as the
    // descriptor, so it is held until ~Machine closes lockFd_.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      throw MachineError("machine " + dir.string() + " is in use: another program holds it for writing");
    }
  }
  // The Machine owns the lock before the files are parsed. If parsing throws, the unique_ptr
  // destroys the Machine and the lock is released.
  std::unique_ptr<Machine> m(new Machine(dir, access, fd));
  m->config_ = ParseMachineConfig(ReadWholeFile(dir / kConfigFile), (dir / kConfigFile).string());
  m->registry_ = RegistryStore::Parse(ReadWholeFile(dir / kRegistryFile), (dir / kRegistryFile).string());
  return m;
}

// namedObjects_ is built from dir_ after the move. This works because dir_ is declared before
// namedObjects_ and so is initialized first.
Machine::Machine(fs::path dir, MachineAccess access, int lockFd)
    : dir_(std::move(dir)), access_(access), lockFd_(lockFd), namedObjects_(dir_) {}

Machine::~Machine() {
  if (lockFd_ >= 0) ::close(lockFd_);
}

void Machine::SaveRegistry() {
  if (!writable()) throw MachineError("machine " + dir_.string() + " is open read-only");
  WriteFileAtomically(dir_ / kRegistryFile, registry_.Serialize());
}

void Machine::SaveConfig(const MachineConfig& config) {
  if (!writable()) throw MachineError("machine " + dir_.string() + " is open read-only");
  // config_ changes only after the file has been replaced, so a failed write leaves the in-memory
  // settings matching the disk.
  WriteFileAtomically(dir_ / kConfigFile, SerializeMachineConfig(config));
  config_ = config;
}

}  // namespace vh
