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
#include "version_text.h"
#include "win32/last_error.h"
#include "win32/resources.h"

#include <charconv>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage: iconx list PROGRAM\n"
    "       iconx icon PROGRAM NAME OUTPUT.ico [--language N]\n"
    "       iconx version PROGRAM [--language N]\n";

int Usage(const std::string& problem) {
  std::cerr << "iconx: " << problem << "\n" << kUsageText;
  return kUsage;
}

int Fail(const std::string& message) {
  std::cerr << "iconx: " << message << "\n";
  return kFailed;
}

std::optional<WORD> ParseWord(const std::string& text) {
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value > 0xFFFF) return std::nullopt;
  return static_cast<WORD>(value);
}

// Frees the module when the command is done.
class OpenProgram {
 public:
  explicit OpenProgram(const std::string& path)
      : module_(LoadLibraryExW(vh::Utf8ToUtf16(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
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
  const std::u16string wideName = vh::Utf8ToUtf16(name);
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
  auto bytes = vh::iconx::ResourceBytes(module, RT_VERSION, MAKEINTRESOURCEW(1), language, error);
  if (!bytes) return Fail(path + ": " + error);
  auto text = vh::iconx::VersionText(*bytes, error);
  if (!text) return Fail(path + ": " + error);
  std::cout << "1 VERSIONINFO\n" << *text;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  WORD language = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--language") continue;
    const auto value = i + 1 < args.size() ? ParseWord(args[i + 1]) : std::nullopt;
    if (!value) return Usage("--language needs a number below 65536");
    language = *value;
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    break;
  }
  if (args.empty()) return Usage("no command given");
  const std::string& command = args[0];
  const std::size_t wanted = command == "list" || command == "version" ? 2 : command == "icon" ? 4 : 0;
  if (wanted == 0) return Usage("unknown command " + command);
  if (args.size() != wanted) return Usage("wrong number of arguments for " + command);

  const std::string& path = args[1];
  OpenProgram program(path);
  if (!program.get()) return Fail(path + ": " + vh::iconx::ErrorText(GetLastError()));
  if (command == "list") return List(program.get(), path);
  if (command == "icon") return ExtractIcon(program.get(), path, args[2], args[3], language);
  return PrintVersion(program.get(), path, language);
}
