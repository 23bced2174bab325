/*
 * Creates an empty image file of the requested size and formats it by running mkntfs as a child
 * process with its output captured. MakeBlankVolume creates and sizes the file, then RunMkntfs
 * finds the binary through FindMkntfs and runs it. Any failure after the file exists unlinks it
 * again, so a failed call leaves no image behind.
 */
#include "mkntfs_runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "child_process.h"

namespace vh::ntfs_image {
namespace {

// mkntfs lives in an sbin folder, which an ordinary user's PATH may lack.
std::string FindMkntfs() {
  // PATH entries are tried in their order and empty ones are skipped; the two sbin folders go
  // last, so a mkntfs found on PATH wins.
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
    // Only an executable file counts and the first one found is returned; an empty string tells
    // the caller nothing was found.
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Runs mkntfs on the image; its messages are kept for an error report.
bool RunMkntfs(const std::string& image, std::uint32_t clusterSize, std::string& error) {
  const std::string mkntfs = FindMkntfs();
  if (mkntfs.empty()) {
    error = "cannot find mkntfs (install the ntfs-3g package)";
    return false;
  }
  tools::ChildRun run;
  run.program = mkntfs;
  // The first argument repeats the program path as argv[0], and the sector size, partition start
  // and geometry are fixed values, so only the cluster size and the image vary.
  run.arguments = {mkntfs, "--force", "--quick", "--quiet", "--zero-time",
                   "--sector-size", "512", "--cluster-size", std::to_string(clusterSize),
                   "--partition-start", "0", "--heads", "255", "--sectors-per-track", "63", image};
  run.streams = tools::ChildStreams::Captured;
  const std::optional<tools::ChildResult> ended = tools::RunChild(run, error);
  if (!ended) return false;
  // RunChild has already set error when it returns nothing; a non-zero exit reports mkntfs's
  // captured standard output and standard error together.
  if (ended->exitStatus != 0) {
    error = "mkntfs failed:\n" + ended->output + ended->errors;
    return false;
  }
  return true;
}

}  // namespace

bool MakeBlankVolume(const std::string& image, std::int64_t size, std::uint32_t clusterSize, std::string& error) {
  // O_EXCL makes the call fail when the file already exists, so an existing image is never
  // truncated or later unlinked here.
  const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) {
    error = "cannot create " + image + ": " + std::strerror(errno);
    return false;
  }
  const bool sized = ::ftruncate(fd, size) == 0;
  // errno is saved before close, which may change it.
  const int sizeError = errno;
  ::close(fd);
  if (!sized) {
    error = "cannot size " + image + ": " + std::strerror(sizeError);
  }
  // A sizing failure also reaches this branch, so the file is unlinked in both cases, with error
  // already set by whichever step failed.
  if (!sized || !RunMkntfs(image, clusterSize, error)) {
    ::unlink(image.c_str());
    return false;
  }
  return true;
}

}  // namespace vh::ntfs_image
