// The one error type of the machine core: a message meant for a person,
// raised while a machine folder, its settings or its registry file is read
// or written. Facades turn it into statuses; tools print it.
#pragma once

#include <stdexcept>
#include <string>

namespace vh {

class MachineError : public std::runtime_error {
 public:
  explicit MachineError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vh
