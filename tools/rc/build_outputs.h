// The files vhrc writes besides the section itself: the assembler source
// that puts the section into an ELF object, and the dependency file.
#pragma once

#include <string>
#include <vector>

namespace vh::rc {

// Assembler source that places the bytes of sectionPath into a section
// named .rsrc that is not loaded into memory.
std::string AssemblerSource(const std::string& sectionPath);

// A make rule: target depends on every input.
std::string DependencyRule(const std::string& target, const std::vector<std::string>& inputs);

}  // namespace vh::rc
