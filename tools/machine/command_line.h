// What the subcommands of the machine command share: their entry in the
// command table, the errors that end them and the exit statuses those mean.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vh::tool {

using Args = std::vector<std::string>;

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;     // the command could not be done
constexpr int kExitBadUsage = 2;   // the command line is wrong

// A wrong command line.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A well-formed command that cannot be done, such as reading a missing key.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Subcommand {
  std::string_view name;
  std::string_view usage;          // synopsis lines for the help text
  int (*run)(const Args& args);    // gets the words after the subcommand's name
};

// The words of a command line split into positional words and options
// given as "--name VALUE" or "--name=VALUE", in their order.
struct OptionWords {
  Args positional;
  std::vector<std::pair<std::string, std::string>> options;
};

// Refuses options not in `known` and options without a value.
OptionWords SplitOptions(const Args& args, std::initializer_list<std::string_view> known);

}  // namespace vh::tool
