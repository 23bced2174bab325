/*
 * Runs a program of the build through the shared child-process runner with both output streams
 * captured, and turns the runner's result into a ProgramResult. When the child cannot be run, the
 * runner's message is thrown as std::runtime_error.
 */
#include "run_program.h"

#include <stdexcept>

#include "child_process.h"

namespace vhtest {

ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env) {
  vh::tools::ChildRun run;
  run.program = path;
  // The path itself is passed as argv[0], ahead of the caller's arguments.
  run.arguments = {path};
  run.arguments.insert(run.arguments.end(), args.begin(), args.end());
  run.environment = vh::tools::ChildEnvironment(env);
  run.streams = vh::tools::ChildStreams::Captured;
  std::string error;
  std::optional<vh::tools::ChildResult> ended = vh::tools::RunChild(run, error);
  if (!ended) throw std::runtime_error(error);
  return {ended->exitStatus, std::move(ended->output), std::move(ended->errors)};
}

}  // namespace vhtest
