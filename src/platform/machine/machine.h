// A machine: a folder holding the settings (machine.ini), the registry hive
// (registry.reg), the named objects (events/) and, by default, the folder of
// drive A:. Every program of one machine opens the same folder and so sees
// the same drives, registry and named objects.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "machine/machine_config.h"
#include "machine/named_objects.h"
#include "machine/registry_store.h"

namespace vh {

enum class MachineAccess { ReadOnly, ReadWrite };

class Machine {
 public:
  static constexpr const char* kConfigFile = "machine.ini";
  static constexpr const char* kRegistryFile = "registry.reg";

  // Makes a new machine folder with a default hive; without an A: drive the
  // machine gets a folder drive A: in DIR/a. Refuses a folder that exists and
  // is not empty, bad or repeated drive letters, missing images or folders.
  static void Create(const std::filesystem::path& dir, MachineConfig config);

  // Opens a machine folder. Only one process at a time may hold a machine
  // for writing; a second writer is refused with a MachineError.
  static std::unique_ptr<Machine> Open(const std::filesystem::path& dir, MachineAccess access);

  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  const MachineConfig& config() const { return config_; }
  bool writable() const { return access_ == MachineAccess::ReadWrite; }

  RegistryStore& registry() { return registry_; }
  NamedObjectStore& namedObjects() { return namedObjects_; }
  // Writes the hive back: a temporary file renamed over the old one.
  void SaveRegistry();
  // Writes machine.ini back the same way.
  void SaveConfig(const MachineConfig& config);

 private:
  Machine(std::filesystem::path dir, MachineAccess access, int lockFd);

  std::filesystem::path dir_;
  MachineAccess access_;
  int lockFd_;
  MachineConfig config_;
  RegistryStore registry_;
  NamedObjectStore namedObjects_;
};

// The hive a new machine starts with.
RegistryStore DefaultHive(OsFlavour os);

// Writes a file atomically: temporary file, flush, rename.
void WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes);
std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace vh
