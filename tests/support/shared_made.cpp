/*
 * Makes a recipe's folder once per process or once per run. Without VH_TEST_SHARED, the folder is
 * a TempFolder kept in a process-wide map. With it, a lock file per recipe lets one process at a
 * time make or find the folder. The maker writes into a ".making" folder, and a rename then
 * publishes it, so callers only ever see finished folders.
 */
#include "shared_made.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <iomanip>
#include <map>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "temp_folder.h"

namespace vhtest {
namespace {

namespace fs = std::filesystem;

std::string RecipeName(const std::string& recipe) {
  std::ostringstream name;
  // The recipe's std::hash, written as 16 hex digits, names both its folder and its lock file.
  name << std::hex << std::setw(16) << std::setfill('0') << std::hash<std::string>{}(recipe);
  return name.str();
}

// Holds an exclusive lock on a file for as long as it lives.
class FolderLock {
 public:
  explicit FolderLock(const fs::path& file) : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) {
      throw std::system_error(errno, std::generic_category(), "cannot lock " + file.string());
    }
  }
  ~FolderLock() { ::close(fd_); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

// What this process made without a shared folder, by recipe.
std::map<std::string, TempFolder>& OwnMade() {
  static std::map<std::string, TempFolder> made;
  return made;
}

}  // namespace

fs::path SharedMade(const std::string& recipe, const std::function<bool(const fs::path& folder)>& make) {
  const char* shared = std::getenv("VH_TEST_SHARED");
  if (shared == nullptr || *shared == '\0') {
    auto found = OwnMade().find(recipe);
    if (found == OwnMade().end()) {
      // try_emplace default-constructs a TempFolder, which makes a fresh temporary folder for make
      // to fill.
      found = OwnMade().try_emplace(recipe).first;
      make(found->second.path());
    }
    return found->second.path();
  }
  const fs::path root(shared);
  fs::create_directories(root);
  const std::string name = RecipeName(recipe);
  const fs::path folder = root / name;
  FolderLock lock(root / (name + ".lock"));
  // Checked under the lock. Only the rename below creates this folder, so if it exists, another
  // process has finished making it.
  if (fs::exists(folder)) return folder;
  const fs::path making = root / (name + ".making");
  // Clears whatever a maker that died midway left behind, before making starts again.
  fs::remove_all(making);
  fs::create_directories(making);
  if (!make(making)) {
    fs::remove_all(making);
    return folder;
  }
  // The rename publishes the whole folder in one step, so a process that waited on the lock sees
  // it complete or not at all.
  fs::rename(making, folder);
  return folder;
}

}  // namespace vhtest
