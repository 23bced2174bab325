// How object names resolve on a machine:
//   \DosDevices\X:          the volume device of drive X
//   \DosDevices\X:\path     a file on drive X (folder drives: a host file;
//                          volume drives: a file of the volume's file system)
// "\??\" is accepted in place of "\DosDevices\". Names are case-insensitive.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "machine/file_systems.h"
#include "machine/host_file.h"
#include "machine/machine_config.h"

namespace vh {

class Clock;

struct OpenRequest {
  std::u16string name;
  ACCESS_MASK access = 0;
  ULONG share = 0;
  ULONG disposition = 0;
  ULONG options = 0;
  ULONG attributes = 0;
};

class ObjectNamespace {
 public:
  // Volume devices opened here spend their modelled read time on the clock;
  // without one, reads cost nothing.
  ObjectNamespace(const MachineConfig& config, FileSystems fileSystems, Clock* clock = nullptr)
      : config_(config), fileSystems_(std::move(fileSystems)), clock_(clock) {}

  const FileSystems& fileSystems() const { return fileSystems_; }

  NTSTATUS OpenFile(const OpenRequest& request, std::shared_ptr<FileObject>& out, ULONG_PTR& information);
  NTSTATUS DeleteFile(const std::u16string& name);

 private:
  struct ParsedName {
    const Drive* drive = nullptr;
    std::vector<std::u16string> components;  // empty: the device itself
    bool root = false;                       // "X:\" names the root folder
  };
  NTSTATUS Parse(const std::u16string& name, ParsedName& parsed) const;
  // Host path of a folder-drive name; the last component may not exist yet.
  NTSTATUS HostPath(const ParsedName& parsed, std::string& path) const;
  NTSTATUS OpenHostFile(const OpenRequest& request, const std::string& path, std::shared_ptr<FileObject>& out,
                        ULONG_PTR& information);
  bool ShareConflict(const std::string& path, ACCESS_MASK access, ULONG share);

  const MachineConfig& config_;
  FileSystems fileSystems_;
  Clock* clock_;
  std::vector<std::weak_ptr<HostFile>> openFiles_;
};

}  // namespace vh
