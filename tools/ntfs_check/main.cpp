// ntfs-check: records every stream of an NTFS image and later verifies that
// each reads back as it was and that the volume is consistent. It opens the
// image for reading only.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "consistency.h"
#include "file_io.h"
#include "manifest_compare.h"
#include "read_only_volume.h"
#include "volume_manifest.h"
#include "volume_tree.h"

namespace {

using namespace vh::ntfs_check;

constexpr int kExitClean = 0;
constexpr int kExitProblems = 1;
constexpr int kExitCannotCheck = 2;

void PrintUsage(std::ostream& out) {
  out << "usage: ntfs-check record IMAGE MANIFEST\n"
         "       ntfs-check verify IMAGE MANIFEST [--ignore PATH]...\n"
         "       ntfs-check consistency IMAGE\n"
         "record writes the path, size and SHA-256 of every data stream of every file;\n"
         "verify checks that they read back unchanged, that no file was lost or added\n"
         "(except below an ignored path) and that the volume is consistent; clusters\n"
         "marked in use that nothing maps are reported as leaked and allowed.\n"
         "exit status: 0 all is well, 1 problems found (one line each),\n"
         "2 wrong command line, unreadable image file or manifest\n";
}

// Problems fail the check. Leaked clusters do not (an interrupted move may
// leave them and no data is lost by them): they are told with their count.
int Report(const std::vector<std::string>& problems, const std::string& success, const Leaks& leaks = {}) {
  for (const std::string& line : problems) std::cout << line << '\n';
  for (const std::string& line : leaks.lines) std::cout << "leak: " << line << '\n';
  if (leaks.clusters > 0) {
    std::cout << "leaked: " << leaks.clusters << " cluster" << (leaks.clusters == 1 ? "" : "s")
              << " marked in use that nothing maps\n";
  }
  if (!problems.empty()) return kExitProblems;
  std::cout << success << '\n';
  return kExitClean;
}

// The opened volume; nullptr after printing why it cannot be checked. An
// image that is missing or unreadable as a file cannot be checked at all;
// one that is readable but not a sound NTFS volume is a problem found.
std::unique_ptr<ReadOnlyVolume> OpenImage(const std::string& image, int& status) {
  struct stat info {};
  if (::stat(image.c_str(), &info) != 0) {
    std::cerr << "ntfs-check: cannot open " << image << ": " << std::strerror(errno) << '\n';
    status = kExitCannotCheck;
    return nullptr;
  }
  std::string error;
  auto volume = ReadOnlyVolume::Open(image, error);
  if (!volume) {
    std::cout << error << '\n';
    status = kExitProblems;
  }
  return volume;
}

std::string Counts(const Manifest& manifest) {
  std::size_t directories = 0, files = 0, streams = 0;
  for (const auto& [path, file] : manifest) {
    ++(file.isDirectory ? directories : files);
    streams += file.streams.size();
  }
  return std::to_string(files) + " files, " + std::to_string(directories) + " directories, " +
         std::to_string(streams) + " streams";
}

int Record(const std::string& image, const std::string& manifestPath) {
  int status = kExitClean;
  auto volume = OpenImage(image, status);
  if (!volume) return status;
  std::vector<std::string> problems;
  const Manifest manifest = ManifestOfTree(volume->get(), WalkTree(volume->get(), problems), problems);
  if (!problems.empty()) return Report(problems, "");
  std::ostringstream text;
  WriteManifest(manifest, text);
  std::string error;
  if (!vh::tools::WriteWholeFile(manifestPath, text.str(), error)) {
    std::cerr << "ntfs-check: " << error << '\n';
    return kExitCannotCheck;
  }
  return Report(problems, "recorded " + Counts(manifest) + " of " + image + " in " + manifestPath);
}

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
    std::cerr << "ntfs-check: " << error << '\n';
    return kExitCannotCheck;
  }
  int status = kExitClean;
  auto volume = OpenImage(image, status);
  if (!volume) return status;
  std::vector<std::string> problems;
  const std::vector<TreeEntry> tree = WalkTree(volume->get(), problems);
  const Manifest now = ManifestOfTree(volume->get(), tree, problems);
  CompareManifests(*recorded, now, ignored, problems);
  Leaks leaks;
  CheckConsistency(volume->get(), tree, problems, leaks);
  return Report(problems, image + ": " + Counts(now) + " as recorded; the volume is consistent", leaks);
}

int Consistency(const std::string& image) {
  int status = kExitClean;
  auto volume = OpenImage(image, status);
  if (!volume) return status;
  std::vector<std::string> problems;
  const std::vector<TreeEntry> tree = WalkTree(volume->get(), problems);
  Leaks leaks;
  CheckConsistency(volume->get(), tree, problems, leaks);
  return Report(problems, image + ": the volume is consistent", leaks);
}

}  // namespace

int main(int argc, char** argv) {
  ntfs_log_set_handler(ntfs_log_handler_null);
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "help" || args[0] == "--help" || args[0] == "-h")) {
    PrintUsage(std::cout);
    return kExitClean;
  }
  if (args.size() == 3 && args[0] == "record") return Record(args[1], args[2]);
  if (args.size() == 2 && args[0] == "consistency") return Consistency(args[1]);
  if (args.size() >= 3 && args[0] == "verify") {
    std::set<std::string> ignored;
    bool wellFormed = true;
    for (std::size_t i = 3; i < args.size(); i += 2) {
      wellFormed = wellFormed && args[i] == "--ignore" && i + 1 < args.size() && !args[i + 1].empty() &&
                   args[i + 1][0] == '/';
      if (wellFormed) ignored.insert(args[i + 1]);
    }
    if (wellFormed) return Verify(args[1], args[2], ignored);
  }
  std::cerr << "ntfs-check: wrong command line\n";
  PrintUsage(std::cerr);
  return kExitCannotCheck;
}
