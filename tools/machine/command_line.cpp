/*
 * Splits a subcommand's words into positional words and options, refusing any option name not in
 * the allowed list and taking each value from after '=' or else from the next word.
 */
#include "command_line.h"

#include <algorithm>

namespace vh::tool {

OptionWords SplitOptions(const Args& args, std::initializer_list<std::string_view> known) {
  OptionWords words;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word.rfind("--", 0) != 0) {
      words.positional.push_back(word);
      continue;
    }
    std::size_t eq = word.find('=');
    std::string name = word.substr(0, eq);
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      throw UsageError("unknown option '" + name + "'");
    }
    if (eq != std::string::npos) {
      words.options.emplace_back(name, word.substr(eq + 1));
    } else if (i + 1 < args.size()) {
      // The next word is taken as the value even when it starts with "--", so "--os --clock" gives
      // --os the value "--clock".
      words.options.emplace_back(name, args[++i]);
    } else {
      throw UsageError("option " + name + " needs a value");
    }
  }
  return words;
}

}  // namespace vh::tool
