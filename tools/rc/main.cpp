// vhrc: compiles a resource script into a resource section for an ELF
// program file.
//   vhrc [-I DIR]... -o SECTION [--asm FILE.s] [--depfile FILE.d] SCRIPT.rc
// SECTION receives the section's bytes; FILE.s the assembler source that
// embeds them (link its object into the program); FILE.d a make rule naming
// every file the script read.
#include "build_outputs.h"
#include "file_io.h"
#include "script_compiler.h"
#include "script_error.h"
#include "tool_command_line.h"

#include <filesystem>
#include <iostream>

namespace {

constexpr int kFailed = 1;

struct Options {
  std::vector<std::string> includeDirs;
  std::string output, assembler, depfile, script;
};

bool WriteOutputs(const Options& options, const vh::rc::CompileResult& result) {
  std::string error;
  bool ok = vh::tools::WriteWholeFile(options.output, result.section, error);
  if (ok && !options.assembler.empty()) {
    const std::string absolute = std::filesystem::absolute(options.output).string();
    ok = vh::tools::WriteWholeFile(options.assembler, vh::rc::AssemblerSource(absolute), error);
  }
  if (ok && !options.depfile.empty()) {
    ok = vh::tools::WriteWholeFile(options.depfile, vh::rc::DependencyRule(options.output, result.inputs), error);
  }
  if (!ok) std::cerr << "vhrc: " << error << "\n";
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  auto tool = vh::tool::NewTool("vhrc",
                                "usage: vhrc [-I DIR]... -o SECTION [--asm FILE.s] [--depfile FILE.d] SCRIPT.rc\n"
                                "compiles a resource script into a resource section; FILE.s embeds the section\n"
                                "in a program, FILE.d names every file the script read\n"
                                "exit status: 0 done, 1 failed, 2 wrong command line\n");
  Options options;
  tool->add_option("-I", options.includeDirs)->allow_extra_args(false);
  tool->add_option("-o", options.output)->required();
  tool->add_option("--asm", options.assembler);
  tool->add_option("--depfile", options.depfile);
  tool->add_option("SCRIPT.rc", options.script)->required();
  if (auto done = vh::tool::ParseCommandLine(*tool, argc, argv)) return *done;
  try {
    const vh::rc::CompileResult result = vh::rc::CompileScript(options.script, options.includeDirs);
    return WriteOutputs(options, result) ? 0 : kFailed;
  } catch (const vh::rc::ScriptError& e) {
    std::cerr << options.script << ":" << e.line() << ": error: " << e.what() << "\n";
  } catch (const std::exception& e) {
    std::cerr << "vhrc: " << e.what() << "\n";
  }
  return kFailed;
}
