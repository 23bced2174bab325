/*
 * Runs mtools commands as child processes on one image, using a fixed environment built once in
 * the constructor and capturing their output. RunAnyway finds the program on the host, runs it and
 * returns the result whatever the exit status, throwing MtoolsError only when the program cannot
 * run. Run adds the exit-status check and turns a failure into an MtoolsError carrying the
 * command's own message.
 */
#include "mtools_runner.h"

namespace vh::fat {

MtoolsRunner::MtoolsRunner(std::string image, const std::map<std::string, std::string>& extraEnvironment)
    : image_(std::move(image)) {
  std::map<std::string, std::string> settings = {
      {"MTOOLS_SKIP_CHECK", "1"}, {"MTOOLSRC", "/dev/null"}, {"LC_ALL", "C.UTF-8"}, {"TZ", "UTC"}};
  // std::map::insert keeps existing keys, so extra settings add new names but cannot replace the
  // four fixed ones.
  settings.insert(extraEnvironment.begin(), extraEnvironment.end());
  environment_ = tools::ChildEnvironment(settings);
}

tools::ChildResult MtoolsRunner::RunAnyway(const std::string& command, const std::vector<std::string>& words) const {
  const std::optional<std::string> program = tools::FindHostProgram(command);
  if (!program) throw MtoolsError(command + " is not installed (Debian package mtools)");
  tools::ChildRun run;
  run.program = *program;
  // The command name goes first as the program's own name, then "-i" and the image, then the
  // caller's words.
  run.arguments = {command, "-i", image_};
  run.arguments.insert(run.arguments.end(), words.begin(), words.end());
  run.environment = environment_;
  run.streams = tools::ChildStreams::Captured;
  std::string error;
  std::optional<tools::ChildResult> result = tools::RunChild(run, error);
  if (!result) throw MtoolsError(error);
  return *result;
}

std::string MtoolsRunner::Run(const std::string& command, const std::vector<std::string>& words) const {
  tools::ChildResult result = RunAnyway(command, words);
  if (result.exitStatus != 0) {
    // The error stream is preferred, with standard output as the fallback, and trailing newlines
    // are stripped from the message.
    std::string said = result.errors.empty() ? result.output : result.errors;
    while (!said.empty() && said.back() == '\n') said.pop_back();
    throw MtoolsError(command + " failed on " + image_ + ": " + said);
  }
  return result.output;
}

}  // namespace vh::fat
