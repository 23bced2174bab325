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

#include <filesystem>
#include <iostream>
#include <string_view>

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

struct Options {
  std::vector<std::string> includeDirs;
  std::string output, assembler, depfile, script;
};

int Usage(const std::string& problem) {
  std::cerr << "vhrc: " << problem << "\n"
            << "usage: vhrc [-I DIR]... -o SECTION [--asm FILE.s] [--depfile FILE.d] SCRIPT.rc\n";
  return kUsage;
}

// Fills options from the command line; an empty string means success,
// otherwise it names the problem.
std::string ParseArguments(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string* value = nullptr;
    if (arg == "-I") {
      value = &options.includeDirs.emplace_back();
    } else if (arg == "-o") {
      value = &options.output;
    } else if (arg == "--asm") {
      value = &options.assembler;
    } else if (arg == "--depfile") {
      value = &options.depfile;
    } else if (!arg.empty() && arg.front() == '-') {
      return "unknown option " + std::string(arg);
    } else if (options.script.empty()) {
      options.script = arg;
      continue;
    } else {
      return "more than one script given";
    }
    if (++i >= argc) return std::string(arg) + " needs a value";
    *value = argv[i];
  }
  if (options.script.empty()) return "no script given";
  if (options.output.empty()) return "no output given (-o)";
  return {};
}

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
  Options options;
  if (std::string problem = ParseArguments(argc, argv, options); !problem.empty()) return Usage(problem);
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
