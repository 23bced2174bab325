// move_copy_rate_bench [--pieces N] [--piece-clusters N] [--memory-dir DIR]
//
// The move engine's copy rate: NTFSMoveFile moves a large fragmented file
// (N pieces interleaved with a spacer file, 4 KiB clusters) to the last free
// area of the volume, once on an image in memory (DIR, a tmpfs: its bytes
// live in the host's page cache however it is opened) and once on an image
// on disk, where the volume is opened without buffering (flushed to the
// device before, so no earlier write is paid for in the run). On each image the same bytes are then read and
// written back in place with plain sequential transfers of 64 KiB and
// 1 MiB, opened the way the volume was. Prints clusters moved per second,
// bytes read plus written per second and the ratios to the plain copies.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "move_test_files.h"
#include "moventfs.h"
#include "ntfs_bench.h"
#include "ntfs_reference.h"
#include "offntfs.h"
#include "run_program.h"
#include "temp_machine.h"

namespace {

constexpr int kClusterBytes = 4096;

struct Options {
  int pieces = 32;
  long long pieceClusters = 512;
  std::string memoryDir = "/dev/shm";
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--pieces" && i + 1 < argc) {
      options.pieces = std::atoi(argv[++i]);
    } else if (word == "--piece-clusters" && i + 1 < argc) {
      options.pieceClusters = std::atoll(argv[++i]);
    } else if (word == "--memory-dir" && i + 1 < argc) {
      options.memoryDir = argv[++i];
    } else {
      throw std::invalid_argument("usage: move_copy_rate_bench [--pieces N] [--piece-clusters N] [--memory-dir DIR]");
    }
  }
  if (options.pieces < 2 || options.pieceClusters <= 0) throw std::invalid_argument("pieces must be 2 or more");
  return options;
}

// A folder made with mkdtemp under a chosen parent, removed at the end.
class FolderUnder {
 public:
  explicit FolderUnder(const std::string& parent) {
    std::string pattern = parent + "/move-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder in " + parent);
    path_ = pattern;
  }
  ~FolderUnder() { std::filesystem::remove_all(path_); }
  FolderUnder(const FolderUnder&) = delete;
  FolderUnder& operator=(const FolderUnder&) = delete;
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

LONGLONG LastFreeArea(LONGLONG n) {
  const BYTE* pBits = static_cast<const VOLUME_BITMAP_BUFFER*>(GlobalLock(VolData.hVolumeBitmap))->Buffer;
  LONGLONG run = 0;
  LONGLONG found = -1;
  for (LONGLONG lcn = VolData.TotalClusters - 1; lcn >= 0 && found < 0; --lcn) {
    run = (pBits[lcn >> 3] >> (lcn & 7)) & 1 ? 0 : run + 1;
    if (run == n) found = lcn;
  }
  GlobalUnlock(VolData.hVolumeBitmap);
  return found;
}

struct EngineMove {
  double seconds;
  LONGLONG clusters;
  LONGLONG destination;
};

EngineMove MoveWithEngine(LPCWSTR pDrive, std::int64_t record) {
  vhbench::OpenNtfsVolume(pDrive);
  VolData.FileRecordNumber = record;
  if (!ManualGetExtentList(0)) throw std::runtime_error("the file's extent list did not load");
  EngineMove move{0, VolData.NumberOfClusters, LastFreeArea(VolData.NumberOfClusters)};
  if (move.destination < 0) throw std::runtime_error("no free area holds the file");
  BOOL moved = FALSE;
  move.seconds = vhbench::Seconds([&] { moved = NTFSMoveFile(move.destination); });
  OffLineExit();
  if (!moved) throw std::runtime_error("the engine did not move the file");
  return move;
}

// Reads and writes back the bytes in chunks, opened as the volume was.
double PlainCopy(const std::string& image, bool direct, off_t offset, off_t bytes, size_t chunk) {
  const int fd = ::open(image.c_str(), O_RDWR | (direct ? O_DIRECT : 0));
  if (fd < 0) throw std::runtime_error("cannot open " + image);
  void* raw = nullptr;
  if (::posix_memalign(&raw, 4096, chunk) != 0) throw std::runtime_error("out of memory");
  std::unique_ptr<void, decltype(&std::free)> buffer(raw, &std::free);
  const double seconds = vhbench::Seconds([&] {
    for (off_t at = offset; at < offset + bytes; at += static_cast<off_t>(chunk)) {
      const size_t n = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(chunk), offset + bytes - at));
      if (::pread(fd, raw, n, at) != static_cast<ssize_t>(n) || ::pwrite(fd, raw, n, at) != static_cast<ssize_t>(n)) {
        throw std::runtime_error("plain transfer failed");
      }
    }
    if (::fsync(fd) != 0) throw std::runtime_error("plain flush failed");
  });
  ::close(fd);
  return seconds;
}

bool OpensWithoutBuffering(const std::string& image) {
  const int fd = ::open(image.c_str(), O_RDWR | O_DIRECT);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void FlushToDevice(const std::string& image) {
  const int fd = ::open(image.c_str(), O_RDWR);
  if (fd < 0 || ::fsync(fd) != 0) throw std::runtime_error("cannot flush " + image);
  ::close(fd);
}

void Measure(const char* where, LPCWSTR pDrive, const std::string& image, std::int64_t record) {
  const bool direct = OpensWithoutBuffering(image);
  FlushToDevice(image);
  std::printf("%s image, %s\n", where, direct ? "opened without buffering" : "buffered (no direct I/O here)");
  const EngineMove move = MoveWithEngine(pDrive, record);
  std::printf("\n");  // ends the engine's progress line
  const off_t bytes = static_cast<off_t>(move.clusters) * kClusterBytes;
  const off_t offset = static_cast<off_t>(move.destination) * kClusterBytes;
  const double plain64k = PlainCopy(image, direct, offset, bytes, 64 << 10);
  const double plain1m = PlainCopy(image, direct, offset, bytes, 1 << 20);
  const double moved = 2.0 * static_cast<double>(bytes);
  const auto row = [&](const char* name, double seconds) {
    std::printf("%-9s %-12s %14.0f %14.1f %16.2f %16.2f\n", where, name, static_cast<double>(move.clusters) / seconds,
                moved / seconds / 1e6, seconds / plain64k, seconds / plain1m);
  };
  row("engine", move.seconds);
  row("plain 64K", plain64k);
  row("plain 1M", plain1m);
}

}  // namespace

int main(int argc, char** argv) {
  return vhbench::RunBenchmark("move_copy_rate_bench", [&] {
    const Options options = ParseOptions(argc, argv);
    vhtest::TempFolder folder;
    const std::string disk = (folder / "c.img").string();
    const long long fileClusters = options.pieces * options.pieceClusters;
    const long long imageBytes = (fileClusters * 4 + 8192) * kClusterBytes;
    vhtest::ProgramResult made =
        vhtest::RunProgram(NTFS_IMAGE, {"create", disk, "--size", std::to_string(imageBytes), "--cluster",
                                        std::to_string(kClusterBytes), "--mix", "fragmented"});
    if (made.exitStatus != 0) throw std::runtime_error("ntfs-image failed: " + made.err);
    vhtest::ntfsmove::AddLargeFragmentedFile(disk, options.pieces, options.pieceClusters);
    const std::int64_t record = vhtest::NtfsReference(disk).RecordOf(vhtest::ntfsmove::kLargeFragmentedFile);
    FolderUnder memoryFolder(options.memoryDir);
    const std::string memory = memoryFolder / "c.img";
    std::filesystem::copy_file(disk, memory);

    std::printf("%lld clusters of %d bytes in %d pieces\n", fileClusters, kClusterBytes, options.pieces);
    std::printf("%-9s %-12s %14s %14s %16s %16s\n", "image", "copy", "clusters/s", "MB r+w/s", "time/plain 64K",
                "time/plain 1M");
    // One machine for both runs: the program's memory lives in the machine's heap.
    vhtest::TempMachine machine(vhbench::VolumeDrives({{'C', memory}, {'D', disk}}));
    machine.Attach(vh::ClockKind::Real);
    Measure("memory", u"C:", memory, record);
    Measure("disk", u"D:", disk, record);
    vhtest::TempMachine::Detach();
  });
}
