#include "mkntfs_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

extern char** environ;

namespace vh::ntfs_image {
namespace {

// mkntfs lives in an sbin folder, which an ordinary user's PATH may lack.
std::string FindMkntfs() {
  std::vector<std::string> folders;
  if (const char* path = std::getenv("PATH")) {
    std::istringstream entries(path);
    for (std::string folder; std::getline(entries, folder, ':');) {
      if (!folder.empty()) folders.push_back(folder);
    }
  }
  folders.insert(folders.end(), {"/usr/sbin", "/sbin"});
  for (const std::string& folder : folders) {
    std::string candidate = folder + "/mkntfs";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

// Runs mkntfs on the image; its messages are kept for an error report.
bool RunMkntfs(const std::string& image, std::uint32_t clusterSize, std::string& error) {
  const std::string mkntfs = FindMkntfs();
  if (mkntfs.empty()) {
    error = "cannot find mkntfs (install the ntfs-3g package)";
    return false;
  }
  char outputName[] = "/tmp/ntfs-image-mkntfsXXXXXX";
  const int output = ::mkstemp(outputName);
  if (output < 0) {
    error = std::string("cannot make a temporary file: ") + std::strerror(errno);
    return false;
  }
  ::unlink(outputName);
  std::vector<std::string> words = {mkntfs, "--force", "--quick", "--quiet", "--zero-time",
                                    "--sector-size", "512", "--cluster-size", std::to_string(clusterSize),
                                    "--partition-start", "0", "--heads", "255", "--sectors-per-track", "63", image};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output, 1);
  posix_spawn_file_actions_adddup2(&actions, output, 2);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, mkntfs.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned == 0) ::waitpid(pid, &status, 0);
  const std::string messages = ReadAll(output);
  ::close(output);
  if (spawned != 0) {
    error = "cannot run " + mkntfs + ": " + std::strerror(spawned);
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "mkntfs failed:\n" + messages;
    return false;
  }
  return true;
}

}  // namespace

bool MakeBlankVolume(const std::string& image, std::int64_t size, std::uint32_t clusterSize, std::string& error) {
  const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) {
    error = "cannot create " + image + ": " + std::strerror(errno);
    return false;
  }
  const bool sized = ::ftruncate(fd, size) == 0;
  const int sizeError = errno;
  ::close(fd);
  if (!sized) {
    error = "cannot size " + image + ": " + std::strerror(sizeError);
  }
  if (!sized || !RunMkntfs(image, clusterSize, error)) {
    ::unlink(image.c_str());
    return false;
  }
  return true;
}

}  // namespace vh::ntfs_image
