// held_mount_bench [--gib N] [--files N] [--requests N] [--cache DIR]
//
// What the NTFS driver's mounts cost on a large sparse volume. The volume
// (mkntfs on a sparse image, then files written in turns so that they
// fragment) is made once and kept in the cache folder; each run works on a
// sparse copy of it. Reports:
//   run       the NTFS program's whole "FILES=FULL MFT=MIN" run, in this
//             process: its time and how many times the driver mounted
//             libntfs-3g during it;
//   requests  the time of each file-system request the program makes, asked
//             over and over on an unchanged volume, and asked after a raw
//             write of the volume's first sector each time (the bytes
//             already there), which the driver must answer from a fresh mount.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "OffLineDefrag.h"
#include "RunOptions.h"
#include "fs/ntfs/ntfs_volume.h"
#include "host_tools.h"
#include "native_files.h"
#include "nt/ntapi.h"
#include "ntfs_bench.h"
#include "ntfs_reference.h"
#include "ntfsctl.h"
#include "ntfssubs.h"
#include "offntfs.h"
#include "temp_folder.h"
#include "temp_machine.h"

namespace {

namespace fs = std::filesystem;

struct Options {
  int gib = 64;
  int files = 300;
  int requests = 200;
  fs::path cache = fs::temp_directory_path() / "vh-bench-cache";
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string word = argv[i];
    const std::string value = argv[i + 1];
    if (word == "--gib") {
      options.gib = std::atoi(value.c_str());
    } else if (word == "--files") {
      options.files = std::atoi(value.c_str());
    } else if (word == "--requests") {
      options.requests = std::atoi(value.c_str());
    } else if (word == "--cache") {
      options.cache = value;
    } else {
      throw std::invalid_argument("unknown option " + word);
    }
  }
  if (argc % 2 == 0 || options.gib <= 0 || options.files < 0 || options.requests <= 0) {
    throw std::invalid_argument("usage: held_mount_bench [--gib N] [--files N] [--requests N] [--cache DIR]");
  }
  return options;
}

// The cached volume, made when it is not there yet.
fs::path CachedVolume(const Options& options) {
  const fs::path image =
      options.cache / ("held-mount-" + std::to_string(options.gib) + "g-" + std::to_string(options.files) + ".img");
  if (fs::exists(image)) return image;
  fs::create_directories(options.cache);
  const fs::path partial = image.string() + ".partial";
  { std::ofstream{partial}; }
  fs::resize_file(partial, static_cast<std::uintmax_t>(options.gib) << 30);
  vhtest::RunHostTool("mkntfs", {"-F", "-Q", "-q", "-s", "512", "-c", "4096", partial.string()});
  // Two rounds of appends, so that every file ends up in two pieces.
  for (int round = 0; round < 2; ++round) {
    for (int f = 0; f < options.files; ++f) {
      vhtest::AppendNtfsFile(partial.string(), "f" + std::to_string(f),
                             std::string(40000, static_cast<char>('a' + round)));
    }
  }
  fs::rename(partial, image);
  return image;
}

struct Request {
  const char* name;
  std::function<NTSTATUS(HANDLE)> ask;
};

NTSTATUS FsControl(HANDLE volume, ULONG code, void* in, ULONG inLength, void* out, ULONG outLength) {
  IO_STATUS_BLOCK iosb{};
  return NtFsControlFile(volume, nullptr, nullptr, nullptr, &iosb, code, in, inLength, out, outLength);
}

std::vector<Request> Requests(std::int64_t totalClusters, std::uint32_t recordBytes) {
  auto bitmap = std::make_shared<std::vector<std::uint8_t>>(VOLUME_BITMAP_OUTPUT_HEADER + (totalClusters + 7) / 8);
  auto record = std::make_shared<std::vector<std::uint8_t>>(NTFS_FILE_RECORD_OUTPUT_HEADER + recordBytes);
  auto next = std::make_shared<LONGLONG>(0);
  return {
      {"volume data",
       [](HANDLE v) {
         NTFS_VOLUME_DATA_BUFFER data{};
         return FsControl(v, FSCTL_GET_NTFS_VOLUME_DATA, nullptr, 0, &data, sizeof data);
       }},
      {"file record",
       [record, next](HANDLE v) {
         NTFS_FILE_RECORD_INPUT_BUFFER in{};
         in.FileReferenceNumber.QuadPart = (*next)++ % 64;
         return FsControl(v, FSCTL_GET_NTFS_FILE_RECORD, &in, sizeof in, record->data(),
                          static_cast<ULONG>(record->size()));
       }},
      {"volume bitmap",
       [bitmap](HANDLE v) {
         STARTING_LCN_INPUT_BUFFER in{};
         return FsControl(v, FSCTL_GET_VOLUME_BITMAP, &in, sizeof in, bitmap->data(),
                          static_cast<ULONG>(bitmap->size()));
       }},
      {"size information",
       [](HANDLE v) {
         FILE_FS_SIZE_INFORMATION info{};
         IO_STATUS_BLOCK iosb{};
         return NtQueryVolumeInformationFile(v, &iosb, &info, sizeof info, FileFsSizeInformation);
       }},
  };
}

void MeasureRequests(HANDLE volume, const std::vector<Request>& requests, int count) {
  std::string boot;
  if (NtError(vhtest::ReadAt(volume, 0, 512, boot))) throw std::runtime_error("cannot read the boot sector");
  std::printf("%-18s %16s %20s %10s\n", "request", "unchanged (us)", "after a write (us)", "ratio");
  for (const Request& request : requests) {
    const std::uint64_t mountsBefore = vh::NtfsVolume::MountsMade();
    const double unchanged = vhbench::Seconds([&] {
      for (int i = 0; i < count; ++i) {
        if (NtError(request.ask(volume))) throw std::runtime_error(std::string(request.name) + " failed");
      }
    });
    const std::uint64_t mountsUnchanged = vh::NtfsVolume::MountsMade() - mountsBefore;
    const double written = vhbench::Seconds([&] {
      for (int i = 0; i < count; ++i) {
        if (NtError(vhtest::WriteAt(volume, 0, boot))) throw std::runtime_error("cannot write the boot sector");
        if (NtError(request.ask(volume))) throw std::runtime_error(std::string(request.name) + " failed");
      }
    });
    std::printf("%-18s %16.1f %20.1f %10.1f   (%llu mounts for %d unchanged requests)\n", request.name,
                unchanged / count * 1e6, written / count * 1e6, written / unchanged,
                static_cast<unsigned long long>(mountsUnchanged), count);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return vhbench::RunBenchmark("held_mount_bench", [&] {
    const Options options = ParseOptions(argc, argv);
    const fs::path cached = CachedVolume(options);
    vhtest::TempFolder folder;
    const std::string image = (folder / "c.img").string();
    vhtest::RunHostTool("cp", {"--sparse=always", cached.string(), image});
    vhtest::NtfsFacts facts;
    {
      const vhtest::NtfsReference reference(image);
      facts = reference.Facts();
    }
    std::printf("%d GiB volume, %lld clusters of %u bytes, %d files\n", options.gib,
                static_cast<long long>(facts.totalClusters), facts.bytesPerCluster, options.files);

    vhtest::TempMachine machine(vhbench::VolumeDrives({{'C', image}}));
    machine.Attach(vh::ClockKind::Virtual);

    const std::uint64_t mountsBefore = vh::NtfsVolume::MountsMade();
    const double run = vhbench::Seconds([] {
      SetRunOptionDefaults();
      std::vector<std::string> words{"EarlyNtfs", "C:", "FILES=FULL", "MFT=MIN"};
      std::vector<char*> wordPointers;
      for (std::string& word : words) wordPointers.push_back(word.data());
      RunArguments arguments{};
      if (!ParseRunOptions(static_cast<int>(wordPointers.size()), wordPointers.data(), arguments)) {
        throw std::runtime_error("the options were refused");
      }
      CompleteRunOptions(arguments);
      vhbench::OpenNtfsVolume(u"C:");
      OffLineDefrag();
      OffLineExit();
    });
    std::printf("whole run: %.3f s, %llu mounts\n\n", run,
                static_cast<unsigned long long>(vh::NtfsVolume::MountsMade() - mountsBefore));

    HANDLE volume = vhtest::OpenVolume();
    MeasureRequests(volume, Requests(facts.totalClusters, facts.bytesPerRecord), options.requests);
    NtClose(volume);
    vhtest::TempMachine::Detach();
  });
}
