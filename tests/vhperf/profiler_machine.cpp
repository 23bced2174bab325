#include "profiler_machine.h"

#include <cstring>
#include <fstream>

#include "fat_images.h"
#include "host_tools.h"
#include "machine/machine.h"
#include "machine/registry_store.h"

namespace vhtest {
namespace {

namespace fs = std::filesystem;

void Format(const std::string& image, const VolumeSpec& spec) {
  if (spec.kind == VolumeSpec::Fat16) {
    FatFormat format;
    format.fatBits = 16;
    format.bytes = spec.bytes;
    // The cluster size is turned into 512-byte sectors, so the default 2048-byte clusters give 4
    // sectors per cluster.
    format.sectorsPerCluster = static_cast<int>(spec.clusterBytes / 512);
    format.label = spec.label;
    MakeFatImage(image, format);
    return;
  }
  { std::ofstream(image, std::ios::binary | std::ios::trunc); }
  // The ofstream above is scoped so the empty, truncated file is closed before it is grown to the
  // spec's size for mkntfs.
  fs::resize_file(image, spec.bytes);
  // -F formats a plain file, -f does a quick format, -q keeps it quiet, -L sets the label and -c
  // the cluster size in bytes.
  RunHostTool("mkntfs", {"-F", "-f", "-q", "-L", spec.label, "-c", std::to_string(spec.clusterBytes), image});
}

std::vector<TempMachine::Image> ImagesOf(const std::vector<VolumeSpec>& volumes) {
  std::vector<TempMachine::Image> images;
  for (const auto& v : volumes) images.push_back({v.letter, v.bytes});
  return images;
}

}  // namespace

ProfilerMachine::ProfilerMachine(const std::vector<VolumeSpec>& volumes) : machine_({}, ImagesOf(volumes)) {
  for (const auto& v : volumes) Format(machine_.image(v.letter), v);
  auto machine = vh::Machine::Open(machine_.dir(), vh::MachineAccess::ReadWrite);
  vh::MachineConfig config = machine->config();
  // A drive with no matching spec keeps its configured type and timings.
  for (auto& drive : config.drives) {
    for (const auto& v : volumes) {
      if (v.letter != drive.letter) continue;
      drive.type = v.type;
      drive.accessMicroseconds = v.accessMicroseconds;
      drive.transferBytesPerSecond = v.transferBytesPerSecond;
    }
  }
  machine->SaveConfig(config);
  // The data-folder value is stored as a string (type 1, REG_SZ), with the trailing backslash as
  // part of the path.
  machine->registry()
      .CreateKey(u"SOFTWARE\\Brackmoor\\Varnholt")
      .SetValue(u"PathName", 1, vh::StringData(u"A:\\Data\\"));
  machine->SaveRegistry();
  fs::create_directories(machine_.folder_a() / kDataFolder);
}

fs::path ProfilerMachine::DataFile(char letter) const {
  return machine_.folder_a() / kDataFolder / (std::string("Volume") + letter + ".dat");
}

std::vector<std::string> ProfilerMachine::DataFolderEntries() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(machine_.folder_a() / kDataFolder)) {
    names.push_back(e.path().filename().string());
  }
  return names;
}

ProgramResult ProfilerMachine::Event(const std::vector<std::string>& words) const {
  std::vector<std::string> args = {"event", dir().string()};
  args.insert(args.end(), words.begin(), words.end());
  return RunProgram(MACHINE_TOOL, args);
}

void ProfilerMachine::AllowReads() const { Event({"create", "DefragEngineEvent", "--state", "set"}); }

ProgramResult ProfilerMachine::RunProfiler(const std::vector<std::string>& args) const {
  std::vector<std::string> words = {"run", dir().string(), "--clock", "virtual", VHPERF_PROGRAM};
  words.insert(words.end(), args.begin(), args.end());
  return RunProgram(MACHINE_TOOL, words);
}

std::uint32_t Word32(const std::string& record, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, record.data() + at, sizeof value);
  return value;
}

std::uint64_t Word64(const std::string& record, std::size_t at) {
  std::uint64_t value = 0;
  std::memcpy(&value, record.data() + at, sizeof value);
  return value;
}

// Reads up to chars UTF-16 units and stops at the first zero unit, so a field that fills all chars
// comes back without a terminator.
std::u16string Text(const std::string& record, std::size_t at, std::size_t chars) {
  std::u16string text;
  for (std::size_t i = 0; i < chars; ++i) {
    char16_t c = 0;
    std::memcpy(&c, record.data() + at + 2 * i, 2);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

// Unlike Word32 and Word64, which copy in host byte order, this builds a little-endian value byte
// by byte.
std::uint16_t Word16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

std::uint64_t ExpectedVolumeBytes(const std::string& image, VolumeSpec::Kind kind) {
  std::string boot = ReadFileBytes(image).substr(0, 512);
  std::uint64_t bytesPerSector = Word16(boot, 11);
  std::uint64_t sectorsPerCluster = static_cast<unsigned char>(boot[13]);
  if (kind == VolumeSpec::Ntfs) {
    // NTFS keeps its 64-bit sector count at offset 40, cut down to whole clusters: for example,
    // 3215 sectors at 8 per cluster give 401 clusters, or 1,642,496 bytes.
    return Word64(boot, 40) / sectorsPerCluster * sectorsPerCluster * bytesPerSector;
  }
  std::uint64_t total = Word16(boot, 19) != 0 ? Word16(boot, 19) : Word32(boot, 32);
  // The root entries at offset 17 are 32 bytes each, rounded up to sectors: 512 entries are 16384
  // bytes, or 32 sectors.
  std::uint64_t rootSectors = (Word16(boot, 17) * 32 + bytesPerSector - 1) / bytesPerSector;
  // The data area is the total less the reserved sectors (14), the FAT copies (16) times the
  // sectors per FAT (22), and the root directory.
  std::uint64_t data = total - Word16(boot, 14) - static_cast<unsigned char>(boot[16]) * Word16(boot, 22) - rootSectors;
  return data / sectorsPerCluster * sectorsPerCluster * bytesPerSector;
}

}  // namespace vhtest
