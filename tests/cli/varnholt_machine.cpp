#include "varnholt_machine.h"

#include "fat_images.h"
#include "machine/event_log.h"
#include "text/utf.h"
#include "vhlib/vhlib.h"

namespace vhtest::cli {

namespace {

constexpr std::uint64_t kVolumeBytes = 8u << 20;

std::map<std::string, std::string> MachineEnv(const TempMachine& machine, const char* clock) {
  return {{"VH_MACHINE", machine.dir().string()}, {"VH_CLOCK", clock}};
}

}  // namespace

vh::MachineConfig VarnholtConfig(vh::OsFlavour os, bool administrator) {
  vh::MachineConfig config;
  config.os = os;
  config.administrator = administrator;
  config.keyboard = vh::KeyboardKind::None;
  return config;
}

VarnholtMachine::VarnholtMachine(vh::MachineConfig config) : machine_(config, {{'C', kVolumeBytes}}) {
  MakeFatImage(machine_.image('C'), SmallFatFormat(16));
}

ProgramResult VarnholtMachine::RunVarnholt(const std::vector<std::string>& args) {
  return RunProgram(VARNHOLT_PROGRAM, args, MachineEnv(machine_, "virtual"));
}

std::unique_ptr<StartedProgram> VarnholtMachine::StartVarnholt(const std::vector<std::string>& args) {
  return std::make_unique<StartedProgram>(VARNHOLT_PROGRAM, args, MachineEnv(machine_, "virtual"));
}

std::unique_ptr<StartedProgram> VarnholtMachine::StartPeer(const std::vector<std::string>& words) {
  auto peer = std::make_unique<StartedProgram>(SERVICE_PEER, words, MachineEnv(machine_, "real"));
  EXPECT_TRUE(peer->WaitForLine("registered"));
  return peer;
}

ProgramResult VarnholtMachine::Machine(const std::string& command, const std::vector<std::string>& rest) {
  std::vector<std::string> words = {command, machine_.dir().string()};
  words.insert(words.end(), rest.begin(), rest.end());
  ProgramResult result = RunProgram(MACHINE_TOOL, words);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  return result;
}

void VarnholtMachine::SetEvent(const std::string& name) { Machine("event", {"set", name}); }

void VarnholtMachine::SetUserSetting(const std::string& name, const std::string& type, const std::string& data) {
  Machine("reg", {"set", "SOFTWARE\\Brackmoor\\Varnholt\\UserSettings", name, type, data});
}

void VarnholtMachine::SetLoggingSwitches() {
  for (const char* name :
       {"LogServiceStartStop", "LogDefragStartStop", "LogFilesDefragged", "LogFilesMoved", "LogFileInformation",
        "LogDiskInformation", "LogPageFileInformation", "LogDirectoryInformation", "LogMFTInformation"}) {
    SetUserSetting(name, "REG_SZ", "0");
  }
}

std::vector<std::string> VarnholtMachine::VarnholtEvents() const {
  std::vector<std::string> texts;
  for (const vh::EventRecord& record : vh::EventLog(machine_.dir()).Read()) {
    if (record.source != "Varnholt") continue;
    EXPECT_EQ(record.type, 4);
    EXPECT_EQ(record.id, 0xC0000019u);
    EXPECT_EQ(record.strings.size(), 1u);
    if (!record.strings.empty()) texts.push_back(record.strings.front());
  }
  return texts;
}

std::string Text(unsigned number, const std::string& argument) {
  WCHAR buffer[2048] = {};
  GetVHString(buffer, 2048, number);
  std::string format = vh::Utf16ToUtf8(buffer);
  std::string text;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      char kind = format[++i];
      text += kind == '%' ? "%" : argument;
    } else {
      text += format[i];
    }
  }
  return text;
}

void ExpectLine(StartedProgram& program, const std::string& line) {
  EXPECT_TRUE(program.WaitForLine(line)) << "no line \"" << line << "\"; then: " << program.Output();
}

std::vector<std::string> LinesUntil(StartedProgram& program, const std::string& line) {
  std::vector<std::string> lines;
  while (auto next = program.ReadLine()) {
    lines.push_back(*next);
    if (*next == line) return lines;
  }
  ADD_FAILURE() << "no line \"" << line << "\" after:\n" << ::testing::PrintToString(lines);
  return lines;
}

std::vector<std::string> RestLines(StartedProgram& program) {
  std::vector<std::string> lines;
  while (auto line = program.ReadLine()) lines.push_back(*line);
  return lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace vhtest::cli
