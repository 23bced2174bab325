// iconx: shows the resources of a program file of ours, extracts a group
// icon as a standard .ico file, and prints the version resource as text.
//   iconx list PROGRAM
//   iconx icon PROGRAM NAME OUTPUT.ico [--language N]
//   iconx version PROGRAM [--language N]
// NAME is the group icon's number or name. Without --language the neutral
// language rules of FindResourceExW apply.
#include "file_io.h"
#include "icon_extract.h"
#include "resource_bytes.h"
#include "resource_list.h"
#include "text/utf.h"
#include "tool_command_line.h"
#include "version_text.h"
#include "win32/last_error.h"
#include "win32/resources.h"

#include <charconv>
#include <iostream>
#include <optional>
#include <string>

namespace {

// Exit status for a command that fails after a valid command line; the usage text keeps 2 for a
// wrong command line.
constexpr int kFailed = 1;

// Writes the message to stderr with the tool's prefix and yields kFailed, so callers can return it
// directly.
int Fail(const std::string& message) {
  std::cerr << "iconx: " << message << "\n";
  return kFailed;
}

// Accepts only a whole decimal number from 0 to 65535: "12a", "", "-1" and "70000" all give
// nullopt.
std::optional<WORD> ParseWord(const std::string& text) {
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value > 0xFFFF) return std::nullopt;
  return static_cast<WORD>(value);
}

// Frees the module when the command is done.
class OpenProgram {
 public:
  // Loads the file as data only, so its resources can be read without running its code; a failed
  // load leaves module_ null, which main checks.
  explicit OpenProgram(const std::string& path)
      : module_(LoadLibraryExW(vh::Utf8ToUtf16(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
  // Copying is deleted so the module is freed exactly once.
  OpenProgram(const OpenProgram&) = delete;
  OpenProgram& operator=(const OpenProgram&) = delete;
  ~OpenProgram() {
    if (module_) FreeLibrary(module_);
  }
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

int List(HMODULE module, const std::string& path) {
  std::string error;
  auto listing = vh::iconx::ListResources(module, error);
  if (!listing) return Fail(path + ": " + error);
  std::cout << *listing;
  return 0;
}

int ExtractIcon(HMODULE module, const std::string& path, const std::string& name, const std::string& output,
                WORD language) {
  // wideName must outlive the extraction call, because resourceName may point into it.
  const std::u16string wideName = vh::Utf8ToUtf16(name);
  // A name that parses as a number selects an integer identifier: "3" finds resource 3, not a
  // resource named "3".
  const auto number = ParseWord(name);
  LPCWSTR resourceName = number ? MAKEINTRESOURCEW(*number) : wideName.c_str();
  std::string error;
  auto ico = vh::iconx::ExtractIcon(module, resourceName, language, error);
  if (!ico) return Fail(path + ": " + error);
  if (!vh::tools::WriteWholeFile(output, *ico, error)) return Fail(error);
  return 0;
}

int PrintVersion(HMODULE module, const std::string& path, WORD language) {
  std::string error;
  // The version text is always read from resource number 1.
  auto bytes = vh::iconx::ResourceBytes(module, RT_VERSION, MAKEINTRESOURCEW(1), language, error);
  if (!bytes) return Fail(path + ": " + error);
  auto text = vh::iconx::VersionText(*bytes, error);
  if (!text) return Fail(path + ": " + error);
  std::cout << "1 VERSIONINFO\n" << *text;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string usage =
      "usage: iconx list PROGRAM\n"
      "       iconx icon PROGRAM NAME OUTPUT.ico [--language N]\n"
      "       iconx version PROGRAM [--language N]\n"
      "NAME is the group icon's number or name; without --language the neutral\n"
      "language rules of FindResourceExW apply\n"
      "exit status: 0 done, 1 failed, 2 wrong command line\n";
  auto tool = vh::tool::NewTool("iconx", usage);
  // Exactly one of list, icon or version must be given, which lets main's last line assume
  // version.
  tool->require_subcommand(1);
  std::string path, name, output;
  std::optional<std::string> languageText;
  // The language may stand anywhere on the line, before or after the command.
  tool->add_option("--language", languageText);
  CLI::App* list = vh::tool::AddSubcommand(*tool, "list", "  iconx list PROGRAM\n      every resource\n");
  CLI::App* icon = vh::tool::AddSubcommand(*tool, "icon", "  iconx icon PROGRAM NAME OUTPUT.ico [--language N]\n");
  CLI::App* version = vh::tool::AddSubcommand(*tool, "version", "  iconx version PROGRAM [--language N]\n");
  for (CLI::App* command : {list, icon, version}) {
    // Passes options a subcommand does not know, such as --language, up to the top level.
    command->fallthrough();
    command->add_option("PROGRAM", path)->required();
  }
  icon->add_option("NAME", name)->required();
  icon->add_option("OUTPUT.ico", output)->required();
  // A value here ends the run with that status before any file is opened.
  if (auto done = vh::tool::ParseCommandLine(*tool, argc, argv)) return *done;
  // The neutral language lets FindResourceExW choose by its own neutral rules.
  WORD language = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
  if (languageText) {
    const auto value = ParseWord(*languageText);
    if (!value) return vh::tool::ReportUsageError(*tool, "--language needs a number below 65536");
    language = *value;
  }

  // The program is opened once for every command and freed when main returns.
  OpenProgram program(path);
  // GetLastError is read straight after the failed load, before any other call can change it.
  if (!program.get()) return Fail(path + ": " + vh::iconx::ErrorText(GetLastError()));
  if (list->parsed()) return List(program.get(), path);
  if (icon->parsed()) return ExtractIcon(program.get(), path, name, output, language);
  // One subcommand is required and neither list nor icon was parsed, so this is version.
  return PrintVersion(program.get(), path, language);
}
