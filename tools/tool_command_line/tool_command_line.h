// What the command lines of all tools share, on CLI11: -h and --help print the
// tool's usage text (exit 0), --version prints the one version of the whole
// build (exit 0), and a wrong command line is one line on standard error
// (exit 2). Exit statuses: 0 done, 1 failed, 2 wrong command line.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace vh::tool {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;     // the command could not be done
constexpr int kExitBadUsage = 2;   // the command line is wrong

// A wrong command line found after parsing, such as a value out of range.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The version every tool reports.
const char* ToolVersion();

// A tool whose help is its usage text, as written.
std::unique_ptr<CLI::App> NewTool(const std::string& name, const std::string& usage);
// A subcommand with its own usage text. withVersion false leaves the word
// --version to the subcommand's own options.
CLI::App* AddSubcommand(CLI::App& parent, const std::string& name, const std::string& usage, bool withVersion = true);

// Parses the command line: the exit status when the tool is already done
// (help or version printed, or a wrong command line reported), nothing when
// the command is to run.
std::optional<int> ParseCommandLine(CLI::App& tool, int argc, const char* const* argv);

// A number given for an option; UsageError naming the option when it is none.
std::uint64_t ParseCount(const std::string& text, const std::string& option);
// Bytes given for an option as a number with an optional K, M or G ("32M");
// UsageError unless a positive multiple of 512 bytes up to 1T.
std::uint64_t ParseByteSize(const std::string& text, const std::string& option);

// Reports a wrong command line found after parsing; kExitBadUsage.
int ReportUsageError(const CLI::App& tool, const std::string& problem);

}  // namespace vh::tool
