// A machine in a temporary folder, removed again at the end of a test, and
// the binding of the test process to it. Its files are read with the
// helpers of temp_folder.h.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "machine/machine_config.h"
#include "temp_folder.h"

namespace vhtest {

class TempMachine {
 public:
  struct Image {
    char letter;
    std::uint64_t bytes;  // a zero-filled image file of this size becomes the volume drive
  };
  // A machine with the default hive; A: is a folder drive inside it.
  explicit TempMachine(vh::MachineConfig config = {}, const std::vector<Image>& images = {});
  ~TempMachine();
  TempMachine(const TempMachine&) = delete;
  TempMachine& operator=(const TempMachine&) = delete;

  // The machine's own folder.
  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path folder_a() const { return dir_ / "a"; }
  // The image file behind a volume drive made by the constructor.
  std::string image(char letter) const;

  // Opens the machine for writing and makes it the test process's machine.
  void Attach(vh::ClockKind clock = vh::ClockKind::Virtual) const;
  static void Detach();

 private:
  TempFolder folder_;  // holds the machine folder and the image files
  std::filesystem::path dir_;
};

}  // namespace vhtest
