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
  std::ifstream in(path, std::ios::binary);
  if (!in) throw MachineError("cannot read " + path.string() + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFileAtomically(const fs::path& path, const std::string& bytes) {
  fs::path temp = path;
  temp += ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw MachineError("cannot write " + temp.string() + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(temp.c_str());
      throw MachineError("cannot write " + temp.string() + ": " + why);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    throw MachineError("cannot replace " + path.string() + ": " + why);
  }
}

void Machine::Create(const fs::path& dir, MachineConfig config) {
  if (fs::exists(dir / kConfigFile)) throw MachineError(dir.string() + " already holds a machine");
  bool hasA = config.FindDrive('A') != nullptr;
  for (auto& d : config.drives) {
    std::error_code ec;
    fs::path p = fs::absolute(d.path, ec);
    if (!fs::exists(p, ec)) {
      throw MachineError("drive " + std::string(1, d.letter) + ": " + d.path + " does not exist");
    }
    d.kind = fs::is_directory(p, ec) ? DriveKind::Folder : DriveKind::Volume;
    d.path = fs::canonical(p, ec).string();
  }
  fs::create_directories(dir);
  if (!hasA) {
    fs::create_directories(dir / "a");
    config.drives.insert(config.drives.begin(),
                         Drive{'A', DriveKind::Folder, fs::canonical(dir / "a").string(), DriveType::Removable, 512});
  }
  WriteFileAtomically(dir / kRegistryFile, DefaultHive(config.os).Serialize());
  WriteFileAtomically(dir / kConfigFile, SerializeMachineConfig(config));
}

std::unique_ptr<Machine> Machine::Open(const fs::path& dir, MachineAccess access) {
  if (!fs::exists(dir / kConfigFile)) throw MachineError(dir.string() + " is not a machine folder (no " + kConfigFile + ")");
  int fd = ::open((dir / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw MachineError("cannot open " + (dir / ".lock").string() + ": " + std::strerror(errno));
  if (access == MachineAccess::ReadWrite && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    throw MachineError("machine " + dir.string() + " is in use: another program holds it for writing");
  }
  std::unique_ptr<Machine> m(new Machine(dir, access, fd));
  m->config_ = ParseMachineConfig(ReadWholeFile(dir / kConfigFile), (dir / kConfigFile).string());
  m->registry_ = RegistryStore::Parse(ReadWholeFile(dir / kRegistryFile), (dir / kRegistryFile).string());
  return m;
}

Machine::Machine(fs::path dir, MachineAccess access, int lockFd)
    : dir_(std::move(dir)), access_(access), lockFd_(lockFd) {}

Machine::~Machine() { ::close(lockFd_); }

void Machine::SaveRegistry() {
  if (!writable()) throw MachineError("machine " + dir_.string() + " is open read-only");
  WriteFileAtomically(dir_ / kRegistryFile, registry_.Serialize());
}

void Machine::SaveConfig(const MachineConfig& config) {
  if (!writable()) throw MachineError("machine " + dir_.string() + " is open read-only");
  WriteFileAtomically(dir_ / kConfigFile, SerializeMachineConfig(config));
  config_ = config;
}

}  // namespace vh
