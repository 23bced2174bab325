// record_writeback_bench [--rounds N] [--cluster BYTES]
//
// Times the NTFS program's record write-back on an image made by ntfs-image
// (several hundred files), as a run does it: each record in use read with
// GetFrs and written back with WriteUpdatedFRS, in record order. Three ways
// of the same work, each over every record N times:
//   window   the record layer as it is: the unit is taken from the read
//            window, which stays valid after the write;
//   no window  the window emptied before every write-back, so the unit is
//            read from the device and the next GetFrs reads a whole 64 KiB
//            window again (the record layer's earlier behaviour);
//   plain    one read and one write of each record's unit at its place on
//            the image, with the same direct I/O the volume is opened with.
// Records are written back unchanged, so the image stays as it was made.
// Prints write-backs per second and the ratios to the plain transfers.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ntfs_bench.h"
#include "ntfssubs.h"
#include "offntfs.h"
#include "run_program.h"
#include "temp_machine.h"

namespace {

struct Options {
  int rounds = 5;
  int clusterBytes = 4096;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--rounds" && i + 1 < argc) {
      options.rounds = std::atoi(argv[++i]);
    } else if (word == "--cluster" && i + 1 < argc) {
      options.clusterBytes = std::atoi(argv[++i]);
    } else {
      throw std::invalid_argument("usage: record_writeback_bench [--rounds N] [--cluster BYTES]");
    }
  }
  if (options.rounds <= 0 || options.clusterBytes < 512)
    throw std::invalid_argument("rounds and cluster must be positive");
  return options;
}

// The records in use past the file system's own, in order.
std::vector<LONGLONG> RecordsInUse(const BYTE* pMftBitmap) {
  std::vector<LONGLONG> records;
  for (LONGLONG r = 16; r < VolData.TotalFileRecords; ++r) {
    if (!GetFrs(&r, VolData.pMftExtentList, pMftBitmap, VolData.pMftBuffer, VolData.pFileRecord)) {
      throw std::runtime_error("GetFrs failed at record " + std::to_string(r));
    }
    if (r < VolData.TotalFileRecords) records.push_back(r);
  }
  return records;
}

void WriteBackAll(const std::vector<LONGLONG>& records, const BYTE* pMftBitmap, bool bKeepWindow) {
  for (LONGLONG r : records) {
    LONGLONG asked = r;
    if (!GetFrs(&asked, VolData.pMftExtentList, pMftBitmap, VolData.pMftBuffer, VolData.pFileRecord)) {
      throw std::runtime_error("GetFrs failed at record " + std::to_string(r));
    }
    if (!bKeepWindow) FileRecordLow = FileRecordHi = 0;
    if (!WriteUpdatedFRS(VolData.pFileRecord, r))
      throw std::runtime_error("write-back failed at record " + std::to_string(r));
  }
}

// Where each record's write unit lies on the image, and its length.
struct Unit {
  off_t offset;
  size_t bytes;
};

Unit UnitOf(LONGLONG r) {
  const LONGLONG unitBytes = std::max(VolData.BytesPerFRS, VolData.BytesPerCluster);
  LONGLONG vcn = r * VolData.BytesPerFRS / VolData.BytesPerCluster;
  vcn -= vcn % (unitBytes / VolData.BytesPerCluster);
  for (LONGLONG i = 0; i < VolData.MftNumberOfExtents; ++i) {
    const EXTENT_LIST& e = VolData.pMftExtentList[i];
    if (vcn < e.ClusterCount) {
      return {static_cast<off_t>((e.StartingLcn + vcn) * VolData.BytesPerCluster), static_cast<size_t>(unitBytes)};
    }
    vcn -= e.ClusterCount;
  }
  throw std::runtime_error("record " + std::to_string(r) + " lies outside the MFT");
}

// Whether the plain transfers could use direct I/O as the volume device does.
bool PlainReadWriteAll(const std::string& image, const std::vector<Unit>& units, int rounds, double* pSeconds) {
  bool direct = true;
  int fd = ::open(image.c_str(), O_RDWR | O_DIRECT);
  if (fd < 0) {
    direct = false;
    fd = ::open(image.c_str(), O_RDWR);
  }
  if (fd < 0) throw std::runtime_error("cannot open " + image);
  void* raw = nullptr;
  if (::posix_memalign(&raw, 4096, 65536) != 0) throw std::runtime_error("out of memory");
  std::unique_ptr<void, decltype(&std::free)> buffer(raw, &std::free);
  *pSeconds = vhbench::Seconds([&] {
    for (int round = 0; round < rounds; ++round) {
      for (const Unit& u : units) {
        if (::pread(fd, raw, u.bytes, u.offset) != static_cast<ssize_t>(u.bytes) ||
            ::pwrite(fd, raw, u.bytes, u.offset) != static_cast<ssize_t>(u.bytes)) {
          throw std::runtime_error("plain transfer failed");
        }
      }
    }
  });
  ::close(fd);
  return direct;
}

}  // namespace

int main(int argc, char** argv) {
  return vhbench::RunBenchmark("record_writeback_bench", [&] {
    const Options options = ParseOptions(argc, argv);
    vhtest::TempFolder folder;
    const std::string image = (folder / "c.img").string();
    vhtest::ProgramResult made = vhtest::RunProgram(
        NTFS_IMAGE, {"create", image, "--size", "64M", "--cluster", std::to_string(options.clusterBytes)});
    if (made.exitStatus != 0) throw std::runtime_error("ntfs-image failed: " + made.err);

    vhtest::TempMachine machine(vhbench::VolumeDrives({{'C', image}}));
    machine.Attach(vh::ClockKind::Real);
    vhbench::OpenNtfsVolume(u"C:");
    const BYTE* pMftBitmap = static_cast<const BYTE*>(GlobalLock(VolData.hMftBitmap));
    const std::vector<LONGLONG> records = RecordsInUse(pMftBitmap);

    const double window = vhbench::Seconds([&] {
      for (int round = 0; round < options.rounds; ++round) WriteBackAll(records, pMftBitmap, true);
    });
    const double noWindow = vhbench::Seconds([&] {
      for (int round = 0; round < options.rounds; ++round) WriteBackAll(records, pMftBitmap, false);
    });
    std::vector<Unit> units;
    for (LONGLONG r : records) units.push_back(UnitOf(r));
    OffLineExit();
    vhtest::TempMachine::Detach();
    double plain = 0;
    const bool direct = PlainReadWriteAll(image, units, options.rounds, &plain);

    const double count = static_cast<double>(records.size()) * options.rounds;
    std::printf("%zu records in use, %d rounds, %d-byte clusters, plain transfers %s\n", records.size(), options.rounds,
                options.clusterBytes, direct ? "direct" : "buffered (no direct I/O here)");
    std::printf("%-10s %12s %18s\n", "", "per second", "time / plain");
    std::printf("%-10s %12.0f %18.2f\n", "window", count / window, window / plain);
    std::printf("%-10s %12.0f %18.2f\n", "no window", count / noWindow, noWindow / plain);
    std::printf("%-10s %12.0f %18.2f\n", "plain", count / plain, 1.0);
    std::printf("no window / window: %.2f\n", noWindow / window);
  });
}
