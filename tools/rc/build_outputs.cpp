/*
 * Produces the text of vhrc's two side outputs. AssemblerSource emits GNU assembler that pulls the
 * section file in with .incbin under the resource section's name. DependencyRule emits a make rule
 * listing the inputs. Each path goes through an escaper suited to the tool that will read it.
 */
#include "build_outputs.h"

#include "resources/resource_format.h"

namespace vh::rc {
namespace {

std::string QuoteForAssembler(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    // A quote or backslash gets a backslash in front: a"b becomes "a\"b".
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  return quoted + "\"";
}

std::string EscapeForMake(const std::string& path) {
  std::string escaped;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\') escaped.push_back('\\');
    if (c == '$') escaped.push_back('$');
    escaped.push_back(c);
  }
  return escaped;
}

}  // namespace

std::string AssemblerSource(const std::string& sectionPath) {
  return "# Resource section written by vhrc.\n"
         "\t.section " +
         std::string(kResourceSectionName) +
         ",\"\",%progbits\n"
         "\t.balign 4\n"
         "\t.incbin " +
         QuoteForAssembler(sectionPath) +
         "\n"
         "\t.section .note.GNU-stack,\"\",%progbits\n";
}

std::string DependencyRule(const std::string& target, const std::vector<std::string>& inputs) {
  std::string rule = EscapeForMake(target) + ":";
  // Each input goes on its own continuation line, ending the line before it with " \".
  for (const auto& input : inputs) rule += " \\\n  " + EscapeForMake(input);
  return rule + "\n";
}

}  // namespace vh::rc
