// The host's loader of a native program: opens the machine the program was
// started on, builds the process parameters as the session manager passes
// them (not yet normalised: string buffers hold offsets) and calls the
// program's entry point.
//
// Environment of the host process:
//   VH_MACHINE       the machine folder (required)
//   VH_COMMAND_LINE  the native command line, UTF-8; without it the program's
//                    name followed by the host arguments; at most 32,767
//                    characters, as a UNICODE_STRING counts them
//   VH_CLOCK         real or virtual, overriding the machine's setting
//   VH_DEBUG_BREAK   non-empty: set the parameters' debug flags
//   VH_KEYBOARD      none, terminal, script:KEYS or script-input, overriding the machine's
//                    keyboard for this run
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/file_system_driver.h"
#include "machine/host_file.h"
#include "machine/keyboard_setup.h"
#include "machine/machine_error.h"
#include "machine/process.h"
#include "nt/ntapi.h"
#include "nt/process_environment.h"
#include "text/utf.h"

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::u16string RegString(vh::RegistryStore& hive, std::u16string_view key, std::u16string_view name) {
  const vh::RegKey* k = hive.FindKey(key);
  const vh::RegValue* v = k != nullptr ? k->FindValue(name) : nullptr;
  if (v == nullptr) return {};
  std::u16string text;
  for (std::size_t i = 0; i + 1 < v->data.size(); i += 2) {
    auto c = static_cast<char16_t>(v->data[i] | (v->data[i + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

// The session manager's environment: its Environment key, with %SystemRoot%.
std::vector<std::u16string> SessionEnvironment(vh::RegistryStore& hive) {
  std::u16string root = RegString(hive, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", u"SystemRoot");
  std::vector<std::u16string> strings;
  const vh::RegKey* env = hive.FindKey(u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment");
  if (env == nullptr) return strings;
  for (const auto& v : env->values()) {
    std::u16string value = RegString(hive, u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", v.name);
    for (std::size_t at; (at = value.find(u"%SystemRoot%")) != std::u16string::npos;) value.replace(at, 12, root);
    strings.push_back(v.name + u"=" + value);
  }
  return strings;
}

// Lays out the parameters and their strings in one block. The block is the
// creator's doing, as on the real system, so it lives outside the program's
// heap and uses none of the heap's limit.
class ParameterBlock {
 public:
  // False, adding nothing, for a text longer than a UNICODE_STRING can count.
  bool AddString(UNICODE_STRING RTL_USER_PROCESS_PARAMETERS::*field, const std::u16string& text) {
    if (text.size() > UNICODE_STRING_MAX_CHARS) return false;
    strings_.push_back({field, text});
    return true;
  }
  void SetEnvironment(std::vector<std::u16string> env) { env_ = std::move(env); }

  PRTL_USER_PROCESS_PARAMETERS Build(HANDLE in, HANDLE out, HANDLE err, ULONG debugFlags) {
    std::size_t size = sizeof(RTL_USER_PROCESS_PARAMETERS);
    for (const auto& s : strings_) size += (s.text.size() + 1) * 2;
    for (const auto& e : env_) size += (e.size() + 1) * 2;
    size += 2;
    storage_.assign(size / sizeof(std::uint64_t) + 1, 0);
    auto* p = reinterpret_cast<PRTL_USER_PROCESS_PARAMETERS>(storage_.data());
    p->MaximumLength = p->Length = static_cast<ULONG>(size);
    p->DebugFlags = debugFlags;
    p->StandardInput = in;
    p->StandardOutput = out;
    p->StandardError = err;
    auto* bytes = reinterpret_cast<char*>(p);
    std::size_t at = sizeof(RTL_USER_PROCESS_PARAMETERS);
    for (const auto& s : strings_) {
      std::memcpy(bytes + at, s.text.c_str(), (s.text.size() + 1) * 2);
      UNICODE_STRING& u = p->*(s.field);
      u.Length = static_cast<USHORT>(s.text.size() * 2);
      // The terminator follows the text; the longest text leaves no room to count it.
      u.MaximumLength = u.Length == UNICODE_STRING_MAX_BYTES ? u.Length : static_cast<USHORT>(u.Length + 2);
      u.Buffer = reinterpret_cast<PWSTR>(at);
      at += (s.text.size() + 1) * 2;
    }
    p->Environment = reinterpret_cast<PWSTR>(at);
    for (const auto& e : env_) {
      std::memcpy(bytes + at, e.c_str(), (e.size() + 1) * 2);
      at += (e.size() + 1) * 2;
    }
    return p;
  }

 private:
  struct Entry {
    UNICODE_STRING RTL_USER_PROCESS_PARAMETERS::*field;
    std::u16string text;
  };
  std::vector<Entry> strings_;
  std::vector<std::u16string> env_;
  std::vector<std::uint64_t> storage_;
};

// The machine's keyboard, or the one VH_KEYBOARD names for this run.
bool SetUpKeyboard(const std::string& program) {
  const vh::MachineConfig& config = vh::Process::Current().machine().config();
  vh::KeyboardSetting setting{config.keyboard, config.keyScript};
  if (std::string text = Env("VH_KEYBOARD"); !text.empty()) {
    auto chosen = vh::ParseKeyboardSetting(text);
    if (!chosen) {
      std::fprintf(stderr, "%s: VH_KEYBOARD is none, terminal, script:KEYS or script-input, not '%s'\n", program.c_str(),
                   text.c_str());
      return false;
    }
    setting = *chosen;
  }
  std::string error;
  if (!vh::InstallKeyboard(setting, error)) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = std::filesystem::path(argc > 0 ? argv[0] : "native").filename().string();
  std::string machineDir = Env("VH_MACHINE");
  if (machineDir.empty()) {
    std::fprintf(stderr, "%s: no machine to run on: set VH_MACHINE to a machine folder or use 'machine boot'\n",
                 program.c_str());
    return 3;
  }
  try {
    auto machine = vh::Machine::Open(machineDir, vh::MachineAccess::ReadWrite);
    vh::ClockKind clock = machine->config().clock;
    if (Env("VH_CLOCK") == "virtual") clock = vh::ClockKind::Virtual;
    if (Env("VH_CLOCK") == "real") clock = vh::ClockKind::Real;
    vh::Process::Attach(std::move(machine), clock, vh::KnownFileSystems());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), e.what());
    return 3;
  }
  vh::Process& process = vh::Process::Current();
  if (!SetUpKeyboard(program)) return 3;

  std::string commandLine = Env("VH_COMMAND_LINE");
  if (commandLine.empty()) {
    commandLine = program;
    for (int i = 1; i < argc; ++i) commandLine += std::string(" ") + argv[i];
  }
  ParameterBlock block;
  auto add = [&](UNICODE_STRING RTL_USER_PROCESS_PARAMETERS::*field, const std::u16string& text, const char* what) {
    if (block.AddString(field, text)) return true;
    std::fprintf(stderr, "%s: the %s is %zu characters long; at most %lu fit\n", program.c_str(), what, text.size(),
                 static_cast<unsigned long>(UNICODE_STRING_MAX_CHARS));
    return false;
  };
  if (!add(&RTL_USER_PROCESS_PARAMETERS::ImagePathName,
           u"\\SystemRoot\\System32\\" + vh::Utf8ToUtf16(program) + u".exe", "image path") ||
      !add(&RTL_USER_PROCESS_PARAMETERS::CommandLine, vh::Utf8ToUtf16(commandLine), "command line")) {
    return 3;
  }
  block.SetEnvironment(SessionEnvironment(process.machine().registry()));
  auto& handles = process.handles();
  PRTL_USER_PROCESS_PARAMETERS parameters =
      block.Build(handles.Insert(std::make_shared<vh::ConsoleStream>(0, GENERIC_READ)),
                  handles.Insert(std::make_shared<vh::ConsoleStream>(1, GENERIC_WRITE)),
                  handles.Insert(std::make_shared<vh::ConsoleStream>(2, GENERIC_WRITE)),
                  Env("VH_DEBUG_BREAK").empty() ? 0 : 1);
  vh::nt::SetProcessParameters(parameters);
  NtProcessStartup(NtCurrentTeb()->ProcessEnvironmentBlock);
  return 0;
}
