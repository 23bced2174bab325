// fat-check: records every file of a FAT image through mtools and later
// verifies that each reads back as it was and that the volume is consistent
// (its own reading of the FAT, and fsck.fat -n). It never writes the image.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fat_image.h"
#include "fat_manifest.h"
#include "fat_tree.h"
#include "file_io.h"
#include "manifest_compare.h"
#include "mtools_manifest.h"
#include "tool_command_line.h"
#include "volume_consistency.h"

namespace {

using namespace vh::fat_check;

// The exit statuses kUsage documents. Found problems (1) are kept apart from being unable to check
// at all (2).
constexpr int kExitClean = 0;
constexpr int kExitProblems = 1;
constexpr int kExitCannotCheck = 2;

constexpr const char* kUsage =
    "usage: fat-check record IMAGE MANIFEST\n"
    "       fat-check verify IMAGE MANIFEST [--ignore PATH]...\n"
    "       fat-check consistency IMAGE\n"
    "       fat-check extents IMAGE\n"
    "record writes every file's and directory's path, short name, attributes and\n"
    "modification time, and every file's size and SHA-256, as mtools reads them;\n"
    "verify checks that they read back unchanged, that no file was lost or added\n"
    "(except below an ignored path, which starts with /) and that the volume is consistent:\n"
    "the FAT copies agree, no chain is broken, loops, is cross-linked or disagrees with\n"
    "its file's size, and fsck.fat -n finds nothing; clusters the FAT holds that no\n"
    "entry reaches are reported as leaked and allowed.\n"
    "extents prints a line per file and directory with clusters, as the tool reads the FAT:\n"
    "its path, a tab, and its pieces in file order as FIRST:COUNT (cluster numbers from 2).\n"
    "exit status: 0 all is well, 1 problems found (one line each),\n"
    "2 wrong command line, unreadable image file or manifest\n";

// Prints problems, then leak lines and the leaked-cluster total. Leaks never change the status;
// only problems do, and the success line appears only when there are none.
int Report(const std::vector<std::string>& problems, const std::string& success, const Leaks& leaks = {}) {
  for (const std::string& line : problems) std::cout << line << '\n';
  for (const std::string& line : leaks.lines) std::cout << "leak: " << line << '\n';
  if (leaks.clusters > 0) {
    std::cout << "leaked: " << leaks.clusters << " cluster" << (leaks.clusters == 1 ? "" : "s")
              << " allocated in the FAT that no entry reaches\n";
  }
  if (!problems.empty()) return kExitProblems;
  std::cout << success << '\n';
  return kExitClean;
}

// An image that is missing or unreadable as a file cannot be checked at all.
bool ImageReadable(const std::string& image) {
  struct stat info {};
  if (::stat(image.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return true;
  std::cerr << "fat-check: cannot open " << image << ": " << (errno != 0 ? std::strerror(errno) : "not a file") << '\n';
  return false;
}

std::string Counts(const Manifest& manifest) {
  std::size_t directories = 0, files = 0;
  // The ternary selects which counter to increment, as a reference.
  for (const auto& [path, file] : manifest) ++(file.isDirectory ? directories : files);
  return std::to_string(files) + " files, " + std::to_string(directories) + " directories";
}

// Checks consistency first and writes no manifest for a volume with problems. Leaks alone do not
// stop the recording.
int Record(const std::string& image, const std::string& manifestPath) {
  if (!ImageReadable(image)) return kExitCannotCheck;
  std::vector<std::string> problems;
  Leaks leaks;
  CheckConsistency(image, problems, leaks);
  if (!problems.empty()) return Report(problems, "", leaks);
  const std::optional<Manifest> manifest = ReadManifestThroughMtools(image, problems);
  // ReadManifestThroughMtools returns nullopt only after adding a problem, so an empty problem
  // list here means the manifest has a value.
  if (!problems.empty()) return Report(problems, "");
  std::ostringstream text;
  WriteManifest(*manifest, text);
  std::string error;
  if (!vh::tools::WriteWholeFile(manifestPath, text.str(), error)) {
    std::cerr << "fat-check: " << error << '\n';
    return kExitCannotCheck;
  }
  // problems is empty at this point, so Report prints the success line and returns 0.
  return Report(problems, "recorded " + Counts(*manifest) + " of " + image + " in " + manifestPath, leaks);
}

// The manifest is read and parsed before the image is looked at, so a bad manifest ends with
// status 2 even when the image is also missing.
int Verify(const std::string& image, const std::string& manifestPath, const std::set<std::string>& ignored) {
  std::string error;
  auto bytes = vh::tools::ReadWholeFile(manifestPath, error);
  std::optional<Manifest> recorded;
  if (bytes) {
    std::istringstream text(std::string(bytes->begin(), bytes->end()));
    recorded = ReadManifest(text, error);
    if (!recorded) error = manifestPath + ": " + error;
  }
  if (!recorded) {
    std::cerr << "fat-check: " << error << '\n';
    return kExitCannotCheck;
  }
  if (!ImageReadable(image)) return kExitCannotCheck;
  std::vector<std::string> problems;
  Leaks leaks;
  CheckConsistency(image, problems, leaks);
  // mtools runs even after consistency problems, and the comparison runs only when mtools could
  // read the volume. All findings go into one list.
  const std::optional<Manifest> now = ReadManifestThroughMtools(image, problems);
  if (now) CompareManifests(*recorded, *now, ignored, problems);
  // The counts come from the recorded manifest because the current one may be absent.
  return Report(problems, image + ": " + Counts(recorded.value()) + " as recorded; the volume is consistent", leaks);
}

int Consistency(const std::string& image) {
  if (!ImageReadable(image)) return kExitCannotCheck;
  std::vector<std::string> problems;
  Leaks leaks;
  CheckConsistency(image, problems, leaks);
  return Report(problems, image + ": the volume is consistent", leaks);
}

// Reads the FAT directly instead of through mtools. Entries with no clusters, such as empty files,
// print nothing.
int Extents(const std::string& path) {
  if (!ImageReadable(path)) return kExitCannotCheck;
  std::string error;
  auto image = vh::fat::FatImage::Open(path, false, error);
  if (!image) return Report({error}, "");
  const vh::fat::Tree tree = vh::fat::WalkTree(*image);
  for (const vh::fat::TreeEntry& entry : tree.entries) {
    if (entry.chain.clusters.empty()) continue;
    std::cout << entry.path << '\t';
    const char* separator = "";
    // Each piece prints as FIRST:COUNT, so a file in two pieces shows as "/a.txt\t5:3 9:1".
    for (const vh::fat::Extent& extent : vh::fat::Extents(entry.chain.clusters)) {
      std::cout << separator << extent.first << ':' << extent.count;
      separator = " ";
    }
    std::cout << '\n';
  }
  for (const std::string& line : tree.problems) std::cout << line << '\n';
  // The tree walk's problems follow the listing and alone decide the status. No consistency checks
  // run here.
  return tree.problems.empty() ? kExitClean : kExitProblems;
}

}  // namespace

int main(int argc, char** argv) {
  auto tool = vh::tool::NewTool("fat-check", kUsage);
  tool->require_subcommand(1);
  std::string image, manifest;
  std::vector<std::string> ignored;
  CLI::App* record = vh::tool::AddSubcommand(*tool, "record", "  fat-check record IMAGE MANIFEST\n");
  CLI::App* verify = vh::tool::AddSubcommand(*tool, "verify", "  fat-check verify IMAGE MANIFEST [--ignore PATH]...\n");
  CLI::App* consistency = vh::tool::AddSubcommand(*tool, "consistency", "  fat-check consistency IMAGE\n");
  CLI::App* extents = vh::tool::AddSubcommand(*tool, "extents", "  fat-check extents IMAGE\n");
  // All four subcommands write into the same variables, which works because exactly one subcommand
  // is required.
  for (CLI::App* command : {record, verify, consistency, extents}) command->add_option("IMAGE", image)->required();
  for (CLI::App* command : {record, verify}) command->add_option("MANIFEST", manifest)->required();
  // Each --ignore takes one path, so several paths need several --ignore options, as kUsage shows.
  verify->add_option("--ignore", ignored)->allow_extra_args(false);
  // A returned value is the exit status to end with at once.
  if (auto done = vh::tool::ParseCommandLine(*tool, argc, argv)) return *done;
  for (const std::string& path : ignored) {
    if (path.empty() || path[0] != '/') {
      return vh::tool::ReportUsageError(*tool, "--ignore takes a path that starts with /, not '" + path + "'");
    }
  }
  if (record->parsed()) return Record(image, manifest);
  if (consistency->parsed()) return Consistency(image);
  if (extents->parsed()) return Extents(image);
  // Verify is the fallback because one of the four subcommands must have been parsed. The set also
  // drops repeated paths.
  return Verify(image, manifest, std::set<std::string>(ignored.begin(), ignored.end()));
}
