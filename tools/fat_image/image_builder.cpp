/*
 * Builds the image in three stages. Format sizes the file and runs mkfs.fat; the chosen mixes then
 * write content through one VolumeWriter; finally ListPagingFile records the paging file in a
 * machine's registry when one is named. Host programs run through RunToEnd with SOURCE_DATE_EPOCH
 * fixed, and the volume serial is drawn from the seed. File contents are staged in a scratch
 * folder named after the process, which is removed on every way out of BuildImage.
 */
#include "image_builder.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "child_process.h"
#include "mixes.h"
#include "mtools_runner.h"
#include "seeded_random.h"

namespace vh::fat_image {
namespace {

using fat::MtoolsError;

constexpr const char* kImageTime = "1577836800";  // 2020-01-01 00:00:00 UTC
constexpr const char* kMemoryManagement =
    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";

// Runs a host program to its end; MtoolsError with what it said when it fails.
void RunToEnd(const std::string& program, const std::vector<std::string>& words, const std::string& what) {
  tools::ChildRun run;
  run.program = program;
  run.arguments = {program};
  run.arguments.insert(run.arguments.end(), words.begin(), words.end());
  run.environment = tools::ChildEnvironment({{"SOURCE_DATE_EPOCH", kImageTime}});
  run.streams = tools::ChildStreams::Captured;
  std::string error;
  std::optional<tools::ChildResult> result = tools::RunChild(run, error);
  if (!result) throw MtoolsError(error);
  if (result->exitStatus != 0) {
    // A failing program's stderr is preferred; stdout explains the failure only when stderr is
    // empty. Trailing newlines are cut so the message stays on one line.
    std::string said = result->errors.empty() ? result->output : result->errors;
    while (!said.empty() && said.back() == '\n') said.pop_back();
    throw MtoolsError(what + " failed: " + said);
  }
}

void Format(const ImageOptions& options) {
  // Creates or truncates the file; resize_file then extends it to the full size before mkfs.fat
  // formats it.
  std::ofstream(options.image, std::ios::binary).close();
  std::filesystem::resize_file(options.image, options.size);
  const std::optional<std::string> mkfs = tools::FindHostProgram("mkfs.fat");
  if (!mkfs) throw MtoolsError("mkfs.fat is not installed (Debian package dosfstools)");
  char serial[16];
  // The low 32 bits of the seed's "serial" stream, written as eight hex digits for mkfs.fat -i.
  std::snprintf(serial, sizeof serial, "%08llX",
                static_cast<unsigned long long>(ntfs_image::SeededRandom(options.seed, "serial").Next() & 0xFFFFFFFF));
  // Sectors are 512 bytes and -s is sectors per cluster, so 2048-byte clusters give 4. The option
  // checks keep clusterBytes a power of two of at least 512, so the division is exact.
  RunToEnd(*mkfs,
           {"-F", std::to_string(options.fatBits), "-S", "512", "-s", std::to_string(options.clusterBytes / 512), "-i",
            serial, options.image},
           "mkfs.fat");
}

// The machine command of this build lies beside this tool.
void ListPagingFile(const ImageOptions& options, std::uint64_t mib) {
  // The path comes from /proc/self/exe, so it depends on that Linux link resolving to this tool.
  const std::filesystem::path machine = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "machine";
  // Initial and maximum size are both the paging file's MiB, as in "C:\pagefile.sys 64 64".
  const std::string entry = options.drive + "\\pagefile.sys " + std::to_string(mib) + " " + std::to_string(mib);
  RunToEnd(machine.string(), {"reg", options.machine, "set", kMemoryManagement, "PagingFiles", "REG_MULTI_SZ", entry},
           "machine reg set PagingFiles");
}

}  // namespace

std::vector<std::string> BuildImage(const ImageOptions& options) {
  Format(options);
  std::vector<std::string> summary;
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("fat-image-" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch);
  // The destructor removes the scratch folder even when a mix or mkfs.fat throws.
  struct RemoveScratch {
    std::filesystem::path path;
    ~RemoveScratch() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } removeScratch{scratch};
  VolumeWriter writer(options.image, options.seed, scratch / "files");
  MixContext context{writer, options.fatBits, options.size, summary};
  std::uint64_t pagingMiB = 0;
  // std::set iterates in enum order, so the paging file is always made last, after every other mix
  // has taken its clusters.
  for (Mix mix : options.mixes) {
    switch (mix) {
      case Mix::kInterleaved:
        MakeInterleavedFiles(context);
        break;
      case Mix::kDirectories:
        MakeFragmentedDirectories(context);
        break;
      case Mix::kLongNames:
        MakeLongNames(context);
        break;
      case Mix::kDeep:
        MakeDeepTree(context);
        break;
      case Mix::kBigDirectory:
        MakeBigDirectory(context);
        break;
      case Mix::kAttributes:
        MakeAttributeFiles(context);
        break;
      case Mix::kPagingFile:
        pagingMiB = MakePagingFile(context);
        break;
    }
  }
  // CheckCreateWords allows --machine only together with the pagefile mix, so pagingMiB has been
  // set by the loop above.
  if (!options.machine.empty()) {
    ListPagingFile(options, pagingMiB);
    summary.push_back("registry of " + options.machine + ": PagingFiles lists " + options.drive + "\\pagefile.sys");
  }
  return summary;
}

}  // namespace vh::fat_image
