// vhperf_bench [--megabytes N] [--disk FOLDER] [--memory FOLDER]
//
// Runs VhPerf on a FAT16 image on the host's disk and on one in memory and
// prints its figures beside a plain scattered and sequential read of the same
// image timed here, so a reader can see whether the profiler's numbers are
// believable. The profiler runs on the real clock, since on the virtual clock
// its performance counter measures only modelled time; its 25 ms pauses make
// each run last about a minute.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Clusters are 4 KiB: mkfs.fat gets kClusterBytes / 512 = 8 sectors per cluster, and the plain
// reads use the same unit.
constexpr std::uint64_t kClusterBytes = 4096;
// The number of scattered one-cluster reads, and also the cluster count of the one sequential
// read.
constexpr std::uint64_t kSamples = 200;

// Runs args[0], found through PATH, with args as its argument list and waits for it. Returns its
// exit status, 128 plus the signal number if a signal ended it, or 127 when exec fails in the
// child. With quiet, only standard output goes to /dev/null, so error text still shows.
int Run(const std::vector<std::string>& args, bool quiet = true) {
  pid_t child = ::fork();
  if (child == 0) {
    if (quiet) {
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
    }
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Throws, naming the program and its first argument, when the run does not exit with 0.
void MustRun(const std::vector<std::string>& args) {
  if (Run(args) != 0) throw std::runtime_error("failed: " + args[0] + " " + (args.size() > 1 ? args[1] : ""));
}

// The first of the three usual install paths that is executable.
std::string MkfsFat() {
  for (const char* p : {"/usr/sbin/mkfs.fat", "/sbin/mkfs.fat", "/usr/bin/mkfs.fat"}) {
    if (::access(p, X_OK) == 0) return p;
  }
  throw std::runtime_error("mkfs.fat is not installed");
}

// Fields read from the profiler's volume performance file, printed by Report in microseconds;
// times[k] is the figure for reads of size 1 << k, so sizes 1 to 128.
struct ProfilerFigures {
  std::uint64_t access = 0;
  std::uint64_t transfer = 0;
  std::uint64_t times[8] = {};
};

struct PlainFigures {
  double scatteredPerRead = 0;     // µs
  double sequentialPerCluster = 0;  // µs
  bool direct = false;
};

// A machine in folder with C: on a FAT16 image and the engine letting the
// profiler read.
fs::path MakeMachine(const fs::path& folder, std::uint64_t megabytes) {
  fs::path image = folder / "c.img";
  { std::ofstream(image, std::ios::binary | std::ios::trunc); }
  // The image is megabytes << 20 bytes long, e.g. 128 MB gives 134217728, then formatted as FAT16
  // with the label BENCH.
  fs::resize_file(image, megabytes << 20);
  MustRun({MkfsFat(), "-F", "16", "-s", std::to_string(kClusterBytes / 512), "-n", "BENCH", image.string()});
  fs::path machine = folder / "machine";
  MustRun({MACHINE_TOOL, "create", machine.string(), "--drive", "C:=" + image.string()});
  MustRun(
      {MACHINE_TOOL, "reg", machine.string(), "set", "SOFTWARE\\Brackmoor\\Varnholt", "PathName", "REG_SZ", "A:\\"});
  MustRun({MACHINE_TOOL, "event", machine.string(), "create", "DefragEngineEvent", "--state", "set"});
  return machine;
}

ProfilerFigures RunProfiler(const fs::path& machine) {
  // The profiler runs on the real clock against drive C; its output file is then read from the
  // machine's a folder.
  if (Run({MACHINE_TOOL, "run", machine.string(), "--clock", "real", VHPERF_PROGRAM, "C"}) != 0) {
    throw std::runtime_error("the profiler failed");
  }
  std::ifstream in(machine / "a" / "VolumeC.dat", std::ios::binary);
  std::string record((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Anything but exactly 720 bytes, a missing file included, counts as no file; the three fields
  // are copied from fixed offsets in host byte order.
  if (record.size() != 720) throw std::runtime_error("the profiler wrote no volume performance file");
  ProfilerFigures figures;
  std::memcpy(&figures.access, record.data() + 288, 8);
  std::memcpy(&figures.transfer, record.data() + 296, 8);
  std::memcpy(figures.times, record.data() + 304, 64);
  return figures;
}

double Microseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// The same reads the profiler makes, timed plainly: one-cluster reads spread
// over the image, and one read of 200 clusters from cluster 1.
PlainFigures PlainReads(const fs::path& image) {
  PlainFigures figures;
  // direct records whether O_DIRECT could be used; otherwise the reads go through the page cache,
  // as Report then says.
  int fd = ::open(image.c_str(), O_RDONLY | O_DIRECT);
  figures.direct = fd >= 0;
  if (fd < 0) fd = ::open(image.c_str(), O_RDONLY);
  if (fd < 0) throw std::runtime_error("cannot open " + image.string());
  std::uint64_t clusters = fs::file_size(image) / kClusterBytes;
  // For the smallest image, 32 MB, there are 8192 clusters and a stride of 40, so reads land on
  // clusters 1, 41, 81 and so on.
  std::uint64_t stride = clusters / kSamples;
  // Aligned to 4096, as O_DIRECT needs, and large enough for the 200-cluster sequential read
  // (819200 bytes).
  void* buffer = std::aligned_alloc(4096, kSamples * kClusterBytes);
  auto start = std::chrono::steady_clock::now();
  for (std::uint64_t i = 0; i < kSamples; ++i) {
    if (::pread(fd, buffer, kClusterBytes, static_cast<off_t>((1 + i * stride) * kClusterBytes)) < 0) break;
  }
  figures.scatteredPerRead = Microseconds(std::chrono::steady_clock::now() - start) / kSamples;
  start = std::chrono::steady_clock::now();
  ssize_t got = ::pread(fd, buffer, kSamples * kClusterBytes, static_cast<off_t>(kClusterBytes));
  figures.sequentialPerCluster = Microseconds(std::chrono::steady_clock::now() - start) / kSamples;
  std::free(buffer);
  ::close(fd);
  // The sequential read's failure is checked only after the descriptor and buffer are released.
  if (got < 0) throw std::runtime_error("cannot read " + image.string());
  return figures;
}

// The profiler's figure against the plain read's, or 0 when the plain read took no time.
double Ratio(std::uint64_t profiler, double plain) { return plain > 0 ? static_cast<double>(profiler) / plain : 0; }

void Report(const std::string& where, const ProfilerFigures& p, const PlainFigures& plain) {
  std::printf("%s\n", where.c_str());
  std::printf("  access time per read      profiler %8llu us   plain scattered read %10.1f us  ratio %.2f\n",
              static_cast<unsigned long long>(p.access), plain.scatteredPerRead,
              Ratio(p.access, plain.scatteredPerRead));
  std::printf("  transfer time per cluster profiler %8llu us   plain sequential     %10.1f us  ratio %.2f (%s)\n",
              static_cast<unsigned long long>(p.transfer), plain.sequentialPerCluster,
              Ratio(p.transfer, plain.sequentialPerCluster), plain.direct ? "direct I/O" : "through the page cache");
  std::printf("  time per read by size     ");
  // Sizes print as 1, 2, 4 up to 128, each with the profiler's time.
  for (int k = 0; k < 8; ++k) std::printf(" %u:%llu", 1u << k, static_cast<unsigned long long>(p.times[k]));
  std::printf(" us\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t megabytes = 128;
  fs::path disk = "/var/tmp", memory = "/dev/shm";
  // Options come in name-value pairs; a final option with no value after it is never read.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--megabytes") {
      megabytes = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (option == "--disk") {
      disk = argv[i + 1];
    } else if (option == "--memory") {
      memory = argv[i + 1];
    } else {
      std::fprintf(stderr, "usage: vhperf_bench [--megabytes N] [--disk FOLDER] [--memory FOLDER]\n");
      return 2;
    }
  }
  if (megabytes < 32 || megabytes > 2000) {
    std::fprintf(stderr, "vhperf_bench: --megabytes is 32 to 2000 (a FAT16 image)\n");
    return 2;
  }
  int status = 0;
  // Each location gets its own mkdtemp folder; a failure there or in any later step sets status 1
  // and moves on to the next location.
  for (const auto& [where, base] :
       {std::pair{std::string("host disk"), disk}, std::pair{std::string("memory"), memory}}) {
    std::string pattern = (base / "vhperf-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::fprintf(stderr, "vhperf_bench: cannot make a folder in %s\n", base.c_str());
      status = 1;
      continue;
    }
    fs::path folder = pattern;
    try {
      fs::path machine = MakeMachine(folder, megabytes);
      ProfilerFigures profiler = RunProfiler(machine);
      PlainFigures plain = PlainReads(folder / "c.img");
      Report(where + " (" + folder.string() + ", " + std::to_string(megabytes) + " MB, 4 KB clusters)", profiler,
             plain);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vhperf_bench: %s: %s\n", where.c_str(), e.what());
      status = 1;
    }
    std::error_code ec;
    // Removal takes an error_code so a failure to delete never throws, and it runs after success
    // and failure alike.
    fs::remove_all(folder, ec);
  }
  return status;
}
