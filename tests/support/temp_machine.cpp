#include "temp_machine.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "machine/machine.h"
#include "machine/process.h"

namespace vhtest {

namespace fs = std::filesystem;

TempMachine::TempMachine(vh::MachineConfig config, const std::vector<Image>& images) {
  std::string pattern = (fs::temp_directory_path() / "vhmachine-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  dir_ = pattern;
  fs::path machine = dir_ / "machine";
  for (const auto& image : images) {
    fs::path path = dir_ / (std::string(1, image.letter) + ".img");
    { std::ofstream(path, std::ios::binary); }
    fs::resize_file(path, image.bytes);
    config.drives.push_back(vh::Drive{image.letter, vh::DriveKind::Volume, path.string(), vh::DriveType::Fixed, 512});
  }
  for (auto& d : config.drives) {
    if (fs::path(d.path).is_relative()) d.path = (dir_ / d.path).string();
  }
  vh::Machine::Create(machine, config);
  dir_ = machine;
}

TempMachine::~TempMachine() {
  Detach();
  std::error_code ec;
  fs::remove_all(dir_.parent_path(), ec);
}

std::string TempMachine::image(char letter) const {
  return (dir_.parent_path() / (std::string(1, letter) + ".img")).string();
}

void TempMachine::Attach(vh::ClockKind clock) const {
  vh::Process::Attach(vh::Machine::Open(dir_, vh::MachineAccess::ReadWrite), clock, 0);
}

void TempMachine::Detach() { vh::Process::Detach(); }

std::string ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace vhtest
