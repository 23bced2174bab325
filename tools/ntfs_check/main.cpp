// ntfs-check: records every stream of an NTFS image and later verifies that
// each reads back as it was and that the volume is consistent. It opens the
// image for reading only.
// First: libntfs-3g's headers define min and max macros that CLI11 cannot take.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "consistency.h"
#include "manifest_compare.h"
#include "read_only_volume.h"
#include "tool_command_line.h"
#include "volume_manifest.h"
#include "volume_tree.h"

namespace {

using namespace vh::ntfs_check;

constexpr int kExitClean = 0;
constexpr int kExitProblems = 1;
constexpr int kExitCannotCheck = 2;

constexpr const char* kUsage =
    "usage: ntfs-check record IMAGE MANIFEST [--readable]\n"
    "       ntfs-check verify IMAGE MANIFEST [--ignore PATH]...\n"
    "       ntfs-check consistency IMAGE\n"
    "record writes the path, size and SHA-256 of every data stream of every file\n"
    "(with --readable, of every stream that reads, even when others do not);\n"
    "verify checks that they read back unchanged, that no file was lost or added\n"
    "(except below an ignored path, which starts with /) and that the volume is consistent;\n"
    "clusters marked in use that nothing maps are reported as leaked and allowed.\n"
    "exit status: 0 all is well, 1 problems found (one line each),\n"
    "2 wrong command line, unreadable image file or manifest\n";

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

struct Counts {
  std::size_t directories = 0, files = 0, streams = 0;
  void Add(const ManifestEntry& entry) {
    ++(entry.isDirectory ? directories : files);
    streams += entry.streams.size();
  }
  std::string Text() const {
    return std::to_string(files) + " files, " + std::to_string(directories) + " directories, " +
           std::to_string(streams) + " streams";
  }
};

// The manifest is written beside its place and renamed into it when whole,
// so a failed record leaves whatever manifest was there before. A readable
// record keeps the streams that read on a damaged volume, its problems told.
int Record(const std::string& image, const std::string& manifestPath, bool readable) {
  int status = kExitClean;
  auto volume = OpenImage(image, status);
  if (!volume) return status;
  const std::string temporary = manifestPath + ".tmp";
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  auto cannotWrite = [&] {
    std::cerr << "ntfs-check: cannot write " << manifestPath << ": " << std::strerror(errno) << '\n';
    std::remove(temporary.c_str());
    return kExitCannotCheck;
  };
  if (!out) return cannotWrite();
  std::vector<std::string> problems;
  Counts counts;
  ManifestWriter writer(out);
  ForEachManifestEntry(volume->get(), problems, [&](const ManifestEntry& entry) {
    writer.Write(entry);
    counts.Add(entry);
  });
  writer.Finish();
  out.close();
  if (!problems.empty() && !readable) {
    std::remove(temporary.c_str());
    return Report(problems, "");
  }
  if (!out || std::rename(temporary.c_str(), manifestPath.c_str()) != 0) return cannotWrite();
  return Report(problems, "recorded " + counts.Text() + " of " + image + " in " + manifestPath);
}

// Reads the whole manifest once before the volume is looked at, so a damaged
// one ends the check with a message and nothing else.
bool OpenSoundManifest(const std::string& path, std::ifstream& in, std::string& error) {
  std::error_code code;
  if (std::filesystem::is_directory(path, code)) {
    error = "cannot read " + path + ": it is a directory";
    return false;
  }
  in.open(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  ManifestReader reader(in);
  while (reader.Next(error)) {
  }
  if (!error.empty()) {
    error = path + ": " + error;
    return false;
  }
  if (in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  in.clear();
  in.seekg(0);
  return true;
}

int Verify(const std::string& image, const std::string& manifestPath, const std::set<std::string>& ignored) {
  std::ifstream in;
  std::string error;
  if (!OpenSoundManifest(manifestPath, in, error)) {
    std::cerr << "ntfs-check: " << error << '\n';
    return kExitCannotCheck;
  }
  int status = kExitClean;
  auto volume = OpenImage(image, status);
  if (!volume) return status;
  std::vector<std::string> problems;
  Counts counts;
  ManifestReader recorded(in);
  ManifestComparison comparison(recorded, ignored);
  ForEachManifestEntry(volume->get(), problems, [&](const ManifestEntry& entry) {
    comparison.Now(entry);
    counts.Add(entry);
  });
  comparison.Finish(problems);
  Leaks leaks;
  CheckConsistency(volume->get(), problems, leaks);
  return Report(problems, image + ": " + counts.Text() + " as recorded; the volume is consistent", leaks);
}

int Consistency(const std::string& image) {
  int status = kExitClean;
  auto volume = OpenImage(image, status);
  if (!volume) return status;
  std::vector<std::string> problems;
  WalkTree(volume->get(), problems, [](const TreeEntry&) {});
  Leaks leaks;
  CheckConsistency(volume->get(), problems, leaks);
  return Report(problems, image + ": the volume is consistent", leaks);
}

}  // namespace

int main(int argc, char** argv) {
  ntfs_log_set_handler(ntfs_log_handler_null);
  auto tool = vh::tool::NewTool("ntfs-check", kUsage);
  tool->require_subcommand(1);
  std::string image, manifest;
  std::vector<std::string> ignored;
  bool readable = false;
  CLI::App* record = vh::tool::AddSubcommand(*tool, "record", "  ntfs-check record IMAGE MANIFEST [--readable]\n");
  CLI::App* verify =
      vh::tool::AddSubcommand(*tool, "verify", "  ntfs-check verify IMAGE MANIFEST [--ignore PATH]...\n");
  CLI::App* consistency = vh::tool::AddSubcommand(*tool, "consistency", "  ntfs-check consistency IMAGE\n");
  for (CLI::App* command : {record, verify, consistency}) command->add_option("IMAGE", image)->required();
  for (CLI::App* command : {record, verify}) command->add_option("MANIFEST", manifest)->required();
  verify->add_option("--ignore", ignored)->allow_extra_args(false);
  record->add_flag("--readable", readable);
  // "help" is kept as a command for those who used it before --help.
  const CLI::App* help = tool->add_subcommand("help", kUsage);
  if (auto done = vh::tool::ParseCommandLine(*tool, argc, argv)) return *done;
  if (help->parsed()) {
    std::cout << kUsage;
    return kExitClean;
  }
  if (record->parsed()) return Record(image, manifest, readable);
  if (consistency->parsed()) return Consistency(image);
  for (const std::string& path : ignored) {
    if (path.empty() || path[0] != '/') {
      return vh::tool::ReportUsageError(*tool, "--ignore takes a path that starts with /, not '" + path + "'");
    }
  }
  return Verify(image, manifest, std::set<std::string>(ignored.begin(), ignored.end()));
}
