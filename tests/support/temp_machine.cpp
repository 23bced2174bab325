/*
 * Builds a machine inside a TempFolder. Each requested image becomes a zero-filled file, added as
 * a fixed volume drive. Relative drive paths are anchored at the folder, and Machine::Create
 * writes the machine into its "machine" subfolder. Attach later opens it read-write for the
 * process.
 */
#include "temp_machine.h"

#include <fstream>

#include "fs/file_system_driver.h"
#include "machine/machine.h"
#include "machine/process.h"

namespace vhtest {

namespace fs = std::filesystem;

TempMachine::TempMachine(vh::MachineConfig config, const std::vector<Image>& images) : dir_(folder_ / "machine") {
  for (const auto& made : images) {
    const std::string path = image(made.letter);
    { std::ofstream(path, std::ios::binary); }
    fs::resize_file(path, made.bytes);
    config.drives.push_back(vh::Drive{made.letter, vh::DriveKind::Volume, path, vh::DriveType::Fixed, 512});
  }
  for (auto& d : config.drives) {
    if (fs::path(d.path).is_relative()) d.path = (folder_ / d.path).string();
  }
  vh::Machine::Create(dir_, config);
}

TempMachine::~TempMachine() { Detach(); }

std::string TempMachine::image(char letter) const { return (folder_ / (std::string(1, letter) + ".img")).string(); }

void TempMachine::Attach(vh::ClockKind clock) const {
  vh::Process::Attach(vh::Machine::Open(dir_, vh::MachineAccess::ReadWrite), clock, vh::KnownFileSystems());
}

void TempMachine::Detach() { vh::Process::Detach(); }

}  // namespace vhtest
