// ntfs_tree_copy out IMAGE DIR | in IMAGE DIR | hash IMAGE
//
// What a Linux user does with an NTFS volume through libntfs-3g, for the
// benchmarks to time beside the project's programs: "out" copies every file's
// unnamed data stream and every folder to a host folder, "in" copies such a
// folder onto a volume (a new one, made by mkntfs), "hash" reads every file
// and takes its SHA-256. Each prints how many files and bytes it handled.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "ntfs_writer.h"
#include "read_only_volume.h"
#include "sha256.h"
#include "volume_tree.h"

namespace {

namespace fs = std::filesystem;
using vh::libntfs3g::AttrPtr;
using vh::libntfs3g::InodePtr;

constexpr s64 kChunk = 1 << 20;

struct Tally {
  long long files = 0;
  long long bytes = 0;
};

// Calls take(bytes) for each chunk of the file's unnamed data stream.
template <typename Take>
void ReadData(ntfs_volume* volume, const vh::ntfs_check::TreeEntry& entry, std::vector<std::uint8_t>& buffer,
              Take take) {
  InodePtr inode(ntfs_inode_open(volume, static_cast<MFT_REF>(entry.record)));
  if (!inode) throw std::runtime_error(entry.path + ": cannot open: " + std::strerror(errno));
  AttrPtr data(ntfs_attr_open(inode.get(), AT_DATA, AT_UNNAMED, 0));
  if (!data) return;
  for (s64 position = 0; position < data->data_size;) {
    const s64 got = ntfs_attr_pread(data.get(), position, std::min(kChunk, data->data_size - position), buffer.data());
    if (got <= 0) throw std::runtime_error(entry.path + ": cannot read at byte " + std::to_string(position));
    take(std::span(buffer.data(), static_cast<std::size_t>(got)));
    position += got;
  }
}

// Every file and folder outside the system files, walked from the root.
template <typename Visit>
Tally WalkFiles(const std::string& image, Visit visit) {
  std::string error;
  auto volume = vh::ntfs_check::ReadOnlyVolume::Open(image, error);
  if (!volume) throw std::runtime_error(image + ": " + error);
  std::vector<std::string> problems;
  Tally tally;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kChunk));
  vh::ntfs_check::WalkTree(volume->get(), problems, [&](const vh::ntfs_check::TreeEntry& entry) {
    if (entry.isMetadata || entry.path == "/") return;
    visit(volume->get(), entry, buffer, tally);
  });
  if (!problems.empty()) throw std::runtime_error(image + ": " + problems.front());
  return tally;
}

Tally CopyOut(const std::string& image, const fs::path& folder) {
  return WalkFiles(image, [&](ntfs_volume* volume, const auto& entry, auto& buffer, Tally& tally) {
    const fs::path target = folder / entry.path.substr(1);
    if (entry.isDirectory) {
      fs::create_directories(target);
      return;
    }
    std::ofstream out(target, std::ios::binary);
    ReadData(volume, entry, buffer, [&](std::span<const std::uint8_t> bytes) {
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      tally.bytes += static_cast<long long>(bytes.size());
    });
    if (!out) throw std::runtime_error(target.string() + ": cannot write");
    ++tally.files;
  });
}

Tally Hash(const std::string& image) {
  return WalkFiles(image, [](ntfs_volume* volume, const auto& entry, auto& buffer, Tally& tally) {
    if (entry.isDirectory) return;
    vh::ntfs_check::Sha256 digest;
    ReadData(volume, entry, buffer, [&](std::span<const std::uint8_t> bytes) {
      digest.Update(bytes);
      tally.bytes += static_cast<long long>(bytes.size());
    });
    digest.FinishHex();
    ++tally.files;
  });
}

void CopyFolderInto(ntfs_inode* directory, const fs::path& folder, std::vector<std::uint8_t>& buffer, Tally& tally) {
  using namespace vh::ntfs_image;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory()) {
      ChildPtr child = CreateDirectory(directory, name);
      CopyFolderInto(child.get(), entry.path(), buffer, tally);
      continue;
    }
    ChildPtr file = CreateFile(directory, name);
    AttrPtr data = OpenStream(file.get());
    std::ifstream in(entry.path(), std::ios::binary);
    for (std::int64_t position = 0; in;) {
      in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
      const auto got = static_cast<std::size_t>(in.gcount());
      if (got == 0) break;
      WriteAt(data.get(), position, std::span(buffer.data(), got));
      position += static_cast<std::int64_t>(got);
      tally.bytes += static_cast<long long>(got);
    }
    ++tally.files;
  }
}

Tally CopyIn(const std::string& image, const fs::path& folder) {
  vh::ntfs_image::WritableVolume volume(image);
  Tally tally;
  {
    InodePtr root = volume.OpenRecord(FILE_root);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kChunk));
    CopyFolderInto(root.get(), folder, buffer, tally);
  }
  volume.Unmount();
  return tally;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  // Failures are reported by what they stop; libntfs-3g's own remarks on the
  // system files it cannot type would only crowd the benchmark's output.
  ntfs_log_set_handler(ntfs_log_handler_null);
  try {
    Tally tally;
    if (words.size() == 3 && words[0] == "out") {
      tally = CopyOut(words[1], words[2]);
    } else if (words.size() == 3 && words[0] == "in") {
      tally = CopyIn(words[1], words[2]);
    } else if (words.size() == 2 && words[0] == "hash") {
      tally = Hash(words[1]);
    } else {
      std::cerr << "usage: ntfs_tree_copy out IMAGE DIR | in IMAGE DIR | hash IMAGE\n";
      return 2;
    }
    std::cout << tally.files << " files, " << tally.bytes << " bytes\n";
  } catch (const std::exception& failure) {
    std::cerr << "ntfs_tree_copy: " << failure.what() << '\n';
    return 1;
  }
  return 0;
}
