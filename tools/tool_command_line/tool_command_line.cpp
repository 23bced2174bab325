/*
 * Shared command-line setup for the tools, built on CLI11. NewTool and AddSubcommand create apps
 * whose help is the usage text passed as their description, with -h/--help and optionally
 * --version. ParseCommandLine turns help, version and parse errors into an exit status. The Parse
 * helpers convert option text and throw UsageError, which callers report with ReportUsageError.
 */
#include "tool_command_line.h"

#include <charconv>
#include <iostream>

namespace vh::tool {
namespace {

// The help of a tool or subcommand is its usage text, kept with it as its description.
class UsageText : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
    const std::string& usage = app->get_description();
    // Adds a "usage:" heading only when the text does not already begin with one.
    return (usage.rfind("usage:", 0) == 0 ? "" : "usage:\n") + usage;
  }
};

// Subcommands report under the tool's name, found by walking up to the root app.
std::string RootName(const CLI::App& app) {
  const CLI::App* root = &app;
  while (root->get_parent() != nullptr) root = root->get_parent();
  return root->get_name();
}

void SetUp(CLI::App& app, bool withVersion) {
  app.set_help_flag("-h,--help");
  if (withVersion) app.set_version_flag("--version", RootName(app) + " " + ToolVersion());
}

}  // namespace

const char* ToolVersion() { return VH_VERSION; }

std::unique_ptr<CLI::App> NewTool(const std::string& name, const std::string& usage) {
  auto app = std::make_unique<CLI::App>(usage, name);
  app->formatter(std::make_shared<UsageText>());
  SetUp(*app, true);
  return app;
}

CLI::App* AddSubcommand(CLI::App& parent, const std::string& name, const std::string& usage, bool withVersion) {
  CLI::App* sub = parent.add_subcommand(name, usage);
  SetUp(*sub, withVersion);
  return sub;
}

std::optional<int> ParseCommandLine(CLI::App& tool, int argc, const char* const* argv) {
  try {
    tool.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return tool.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return tool.exit(e);
  } catch (const CLI::ParseError& e) {
    return ReportUsageError(tool, e.what());
  }
  return std::nullopt;
}

std::uint64_t ParseCount(const std::string& text, const std::string& option) {
  std::uint64_t value = 0;
  auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Rejects empty text, a sign, values past 64 bits and trailing characters such as 12x.
  if (status != std::errc() || end != text.data() + text.size()) {
    throw UsageError(option + " must be a number, not '" + text + "'");
  }
  return value;
}

std::uint64_t ParseByteSize(const std::string& text, const std::string& option) {
  if (text.empty()) throw UsageError(option + " needs a value");
  std::uint64_t unit = 1;
  std::string digits = text;
  switch (text.back()) {
    case 'K': case 'k': unit = 1ull << 10; break;
    case 'M': case 'm': unit = 1ull << 20; break;
    case 'G': case 'g': unit = 1ull << 30; break;
    case 'T': case 't': unit = 1ull << 40; break;
    default: break;
  }
  // '32M' gives 32 * 2^20 = 33554432 bytes; a bare 'M' leaves the digits empty, and ParseCount
  // rejects that.
  if (unit != 1) digits.pop_back();
  const std::uint64_t count = ParseCount(digits, option);
  constexpr std::uint64_t kLargest = 2ull << 40;
  // Comparing count with kLargest / unit before multiplying keeps count * unit from overflowing.
  // kLargest is 2T, so '2T' passes, while '1000' fails as not a multiple of 512.
  if (count == 0 || count > kLargest / unit || count * unit % 512 != 0) {
    throw UsageError(option + " must be a positive multiple of 512 bytes up to 2T, not '" + text + "'");
  }
  return count * unit;
}

int ReportUsageError(const CLI::App& tool, const std::string& problem) {
  const std::string name = RootName(tool);
  std::cerr << name << ": " << problem << " (see '" << name << " --help')\n";
  return kExitBadUsage;
}

}  // namespace vh::tool
