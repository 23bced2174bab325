/*
 * Builds a Manifest by running mtools on the image in three passes that depend on their order.
 * ReadListing creates a record per path from mdir, and ReadAttributes fills attributes for those
 * paths. ReadContents copies the files into a scratch folder to set each file's size, digest and
 * time. Directory times come from mdir's listing, file times from the copies. An MtoolsError from
 * any pass becomes one problem line and nullopt. Entries a later pass cannot match or read become
 * problem lines while the rest of the manifest is still returned.
 */
#include "mtools_manifest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "mtools_runner.h"
#include "sha256.h"

namespace vh::fat_check {
namespace {

namespace fs = std::filesystem;

// "AVERYL~1 TXT      2048 2026-12-14  23:27  a very long file name.txt": the short name's
// base and extension are padded to 8 and 3 characters, which in UTF-8 need not be 8 and 3 bytes.
const std::regex kListedEntry(R"(^(\S+)(?: +(\S{1,3}))? +(<DIR>|\d+) +(\d{4}-\d\d-\d\d) +(\d\d?:\d\d)(?: (.*))?$)");

// Strips spaces and line ends at both ends; an all-blank string becomes empty.
std::string Trim(const std::string& text) {
  const std::size_t start = text.find_first_not_of(" \r\n");
  return start == std::string::npos ? std::string() : text.substr(start, text.find_last_not_of(" \r\n") - start + 1);
}

// mdir -/ -a: every entry with its short name; the path is the long name where there is one.
void ReadListing(const fat::MtoolsRunner& mtools, Manifest& manifest) {
  const tools::ChildResult listed = mtools.RunAnyway("mdir", {"-/", "-a", "::/"});
  if (listed.exitStatus != 0) {
    // An empty volume: mdir finds nothing to list and says so.
    if (listed.errors.find("not found") != std::string::npos) return;
    throw fat::MtoolsError("mdir cannot list the volume: " + Trim(listed.errors));
  }
  std::istringstream lines(listed.output);
  std::string folder;
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    // A "Directory for ::/sub" header sets the folder for the entries that follow. substr(16)
    // keeps "/sub", and the root becomes empty so its entries get "/" plus the name.
    if (line.rfind("Directory for ::", 0) == 0) {
      folder = line.substr(16);
      if (folder == "/") folder.clear();
      continue;
    }
    // Lines not shaped like an entry, such as headers, totals and blanks, are skipped.
    if (!std::regex_match(line, match, kListedEntry)) continue;
    const std::string name = Trim(match[1]);
    const std::string extension = Trim(match[2]);
    if (name == "." || name == "..") continue;
    FileRecord record;
    // For example, "AVERYL~1" and "TXT" become "AVERYL~1.TXT".
    record.shortName = extension.empty() ? name : name + "." + extension;
    record.isDirectory = match[3] == "<DIR>";
    // File times are left to ReadContents, which reads them from the copies with seconds.
    if (record.isDirectory) record.modified = std::string(match[4]) + " " + std::string(match[5]);
    const std::string longName = Trim(match[6]);
    // Keyed by the long name where mdir shows one, otherwise by the short name.
    manifest[folder + "/" + (longName.empty() ? record.shortName : longName)] = record;
  }
}

// mattrib -/: "  A  S R     ::/path", the letters in the columns A, S, H, R.
void ReadAttributes(const fat::MtoolsRunner& mtools, Manifest& manifest, std::vector<std::string>& problems) {
  std::istringstream lines(mtools.Run("mattrib", {"-/", "::/"}));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find("::/");
    if (at == std::string::npos) continue;
    // at + 2 keeps from the slash, so "::/sub/x" gives "/sub/x". A bare "/" is the root itself.
    const std::string path = line.substr(at + 2);
    if (path == "/") continue;
    auto found = manifest.find(path);
    if (found == manifest.end()) {
      problems.push_back(path + ": mattrib lists it but mdir does not");
      continue;
    }
    std::string letters;
    for (char letter : {'A', 'S', 'H', 'R'}) {
      // Only the columns before the path are searched, so letters in the name do not count. The
      // result is always in A, S, H, R order.
      if (line.substr(0, at).find(letter) != std::string::npos) letters += letter;
    }
    found->second.attributes = letters;
  }
}

std::string FileDigest(const fs::path& file) {
  ntfs_check::Sha256 digest;
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> buffer(1 << 16);
  while (in) {
    in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    // gcount limits each update to the bytes just read, so a last, partial block adds no stale
    // buffer bytes.
    digest.Update(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(in.gcount())));
  }
  return digest.FinishHex();
}

// Modification time in UTC, with seconds, in the manifest's time format.
std::string UtcTime(const fs::path& file) {
  struct stat info {};
  ::stat(file.c_str(), &info);
  std::tm parts{};
  ::gmtime_r(&info.st_mtime, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// mcopy -s -m copies every file out with its modification time.
void ReadContents(const fat::MtoolsRunner& mtools, Manifest& manifest, std::vector<std::string>& problems) {
  // The scratch name is per process. Any leftover is removed first so stale files cannot pass for
  // copies.
  const fs::path scratch = fs::temp_directory_path() / ("fat-check-" + std::to_string(::getpid()));
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  // The destructor removes the scratch folder on every way out of this function, including an
  // exception from mtools.
  struct RemoveScratch {
    fs::path path;
    ~RemoveScratch() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } removeScratch{scratch};
  // The copy's status is not checked. Files it did not produce show up below as unreadable.
  mtools.RunAnyway("mcopy", {"-s", "-m", "-n", "-Q", "::/*", scratch.string() + "/"});
  for (auto& [path, record] : manifest) {
    if (record.isDirectory) continue;
    // Dropping the leading '/' puts the manifest path inside the scratch folder.
    const fs::path host = scratch / path.substr(1);
    std::error_code error;
    if (!fs::is_regular_file(host, error)) {
      problems.push_back(path + ": mcopy cannot read it");
      continue;
    }
    record.size = fs::file_size(host);
    record.sha256 = FileDigest(host);
    record.modified = UtcTime(host);
  }
}

}  // namespace

std::optional<Manifest> ReadManifestThroughMtools(const std::string& image, std::vector<std::string>& problems) {
  const fat::MtoolsRunner mtools(image);
  Manifest manifest;
  try {
    ReadListing(mtools, manifest);
    // An empty volume skips mattrib and mcopy and gives an empty manifest.
    if (manifest.empty()) return manifest;
    ReadAttributes(mtools, manifest, problems);
    ReadContents(mtools, manifest, problems);
  } catch (const fat::MtoolsError& failure) {
    std::string line = failure.what();
    while (!line.empty() && line.back() == '\n') line.pop_back();
    problems.push_back(line);
    return std::nullopt;
  }
  return manifest;
}

}  // namespace vh::fat_check
