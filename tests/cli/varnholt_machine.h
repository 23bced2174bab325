// A machine for Varnholt's tests: an NT 5 machine whose C: is a FAT16 volume
// made by mkfs.fat, with the user an administrator. Varnholt runs on it on
// the virtual clock, beside the service peer (on the real clock) when a
// test starts one. Expected screen texts come from the product library.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "machine/machine_config.h"
#include "run_program.h"
#include "started_program.h"
#include "temp_machine.h"

namespace vhtest::cli {

vh::MachineConfig VarnholtConfig(vh::OsFlavour os = vh::OsFlavour::Nt5, bool administrator = true);

class VarnholtMachine {
 public:
  explicit VarnholtMachine(vh::MachineConfig config = VarnholtConfig());

  // Varnholt with these arguments, run to its end.
  ProgramResult RunVarnholt(const std::vector<std::string>& args);
  // Varnholt started beside the test.
  std::unique_ptr<StartedProgram> StartVarnholt(const std::vector<std::string>& args);
  // The service peer with its script words, once it serves the service's class.
  std::unique_ptr<StartedProgram> StartPeer(const std::vector<std::string>& words = {});

  // The 'machine' tool on this machine: machine WORD DIR REST...
  ProgramResult Machine(const std::string& command, const std::vector<std::string>& rest);
  void SetEvent(const std::string& name);
  void SetUserSetting(const std::string& name, const std::string& type, const std::string& data);
  // The nine logging switches that let failures reach the event log.
  void SetLoggingSwitches();
  // The texts of the application event log's events from the source Varnholt.
  std::vector<std::string> VarnholtEvents() const;

  const TempMachine& machine() const { return machine_; }
  std::string image() const { return machine_.image('C'); }

 private:
  TempMachine machine_;
};

// The product's text as the screen shows it: "%%" as "%", "%c" and "%s"
// filled with the argument.
std::string Text(unsigned number, const std::string& argument = "");
// Lines read until one equals line; the test fails when the output ends first.
void ExpectLine(StartedProgram& program, const std::string& line);
// The lines read up to and with the one that equals line; the test fails
// when the output ends first.
std::vector<std::string> LinesUntil(StartedProgram& program, const std::string& line);
// Every line of the output that is left.
std::vector<std::string> RestLines(StartedProgram& program);
bool Contains(const std::vector<std::string>& lines, const std::string& line);

}  // namespace vhtest::cli
