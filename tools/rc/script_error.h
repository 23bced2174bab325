// An error in a resource script, with the place it was found.
#pragma once

#include <stdexcept>
#include <string>

namespace vh::rc {

class ScriptError : public std::runtime_error {
 public:
  ScriptError(int line, const std::string& message) : std::runtime_error(message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

}  // namespace vh::rc
