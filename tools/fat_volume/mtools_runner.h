// The host's mtools (mcopy, mdir, mattrib, mmd, mdel) run on one image file,
// with the settings that make them take any geometry and read names and
// times alike on every host: no configuration file, UTF-8 names, UTC times.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"

namespace vh::fat {

// An mtools command that could not be started or failed; the text says which and why.
class MtoolsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class MtoolsRunner {
 public:
  // extraEnvironment adds to the fixed settings (SOURCE_DATE_EPOCH, for one).
  explicit MtoolsRunner(std::string image, const std::map<std::string, std::string>& extraEnvironment = {});

  // Runs "COMMAND -i IMAGE WORDS..." and returns what it printed; MtoolsError when it fails.
  std::string Run(const std::string& command, const std::vector<std::string>& words) const;
  // The same, with the result whatever the exit status.
  tools::ChildResult RunAnyway(const std::string& command, const std::vector<std::string>& words) const;

 private:
  std::string image_;
  std::vector<std::string> environment_;
};

}  // namespace vh::fat
