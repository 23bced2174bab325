/*
 * Keeps one small text file per class under the com folder's classes subfolder. Put writes the
 * file whole, Find reads it back key by key, and Remove deletes it only while it names the given
 * endpoint. ActivationLock holds an exclusive flock on a shared lock file for as long as it lives.
 */
#include "com/class_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "com/guid_text.h"
#include "machine/machine.h"

namespace vh::com {

ClassStore::ClassStore(std::filesystem::path comFolder) : comFolder_(std::move(comFolder)) {}

std::filesystem::path ClassStore::File(REFCLSID clsid) const { return comFolder_ / "classes" / GuidText(clsid); }

bool ClassStore::Put(REFCLSID clsid, const StoredClass& entry) {
  std::filesystem::path folder = comFolder_ / "classes";
  ::mkdir(folder.c_str(), 0700);
  try {
    WriteFileAtomically(File(clsid), "endpoint=" + entry.endpoint + "\npid=" + std::to_string(entry.pid) + "\n");
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

std::optional<StoredClass> ClassStore::Find(REFCLSID clsid) const {
  std::ifstream in(File(clsid));
  if (!in) return std::nullopt;
  StoredClass entry;
  std::string line;
  while (std::getline(in, line)) {
    // Unknown lines are skipped and a repeated key overwrites an earlier one; 9 and 4 are the
    // lengths of the two key prefixes.
    if (line.rfind("endpoint=", 0) == 0) entry.endpoint = line.substr(9);
    if (line.rfind("pid=", 0) == 0) entry.pid = std::atol(line.c_str() + 4);
  }
  // A file without an endpoint counts as no registration; a missing or non-numeric pid stays 0.
  if (entry.endpoint.empty()) return std::nullopt;
  return entry;
}

void ClassStore::Remove(REFCLSID clsid, const std::string& endpoint) {
  auto entry = Find(clsid);
  if (entry && entry->endpoint == endpoint) ::unlink(File(clsid).c_str());
}

ClassStore::ActivationLock::ActivationLock(const std::filesystem::path& comFolder)
    : fd_(::open((comFolder / "activation.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
  if (fd_ < 0) return;
  // Retries only when a signal interrupted the wait.
  while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

ClassStore::ActivationLock::~ActivationLock() {
  // Closing the descriptor also releases the flock.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace vh::com
