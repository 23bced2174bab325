/*
 * Implements VolumeWriter. Each write stages the files on the host with seeded contents and times,
 * then runs mtools (mcopy, mmd, mdel, mattrib) against the image. The image is also opened
 * directly, for two things: the cluster size, read once in the constructor, and clearing the
 * next-free hint before each call that allocates clusters. The scratch folder is emptied after
 * every batch.
 */
#include "volume_writer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include "fat_image.h"
#include "seeded_random.h"

namespace vh::fat_image {
namespace {

// Every write is stamped 2020-01-01 00:00:00 UTC; files carry their own times.
constexpr std::int64_t kImageTime = 1577836800;
constexpr std::int64_t kYear = 365LL * 24 * 3600;

// The "::" prefix addresses a path inside the image that mtools_ was set up with.
std::string InVolume(const std::string& path) { return "::" + path; }

}  // namespace

VolumeWriter::VolumeWriter(const std::string& image, std::uint64_t seed, std::filesystem::path scratch)
    : image_(image),
      seed_(seed),
      scratch_(std::move(scratch)),
      mtools_(image, {{"SOURCE_DATE_EPOCH", std::to_string(kImageTime)}}) {
  std::string error;
  auto opened = fat::FatImage::Open(image_, false, error);
  if (!opened) throw fat::MtoolsError(error);
  clusterBytes_ = opened->geometry().clusterBytes;
}

void VolumeWriter::ForgetNextFreeHint() {
  std::string error;
  auto opened = fat::FatImage::Open(image_, true, error);
  if (!opened || !opened->ForgetNextFreeHint(error)) throw fat::MtoolsError(error);
}

// The file's contents in a host file whose modification time (an even
// second, as FAT keeps it) mcopy -m carries into the volume.
std::string VolumeWriter::HostCopy(const NewFile& file, std::size_t index) {
  ntfs_image::SeededRandom random(seed_, file.path);
  const std::vector<std::uint8_t> bytes = random.Bytes(static_cast<std::size_t>(file.size));
  // One subfolder per position lets each host file keep the volume file's own name, which mcopy
  // takes as the name in the volume.
  const std::filesystem::path folder = scratch_ / std::to_string(index);
  std::filesystem::create_directories(folder);
  const std::string name = file.path.substr(file.path.rfind('/') + 1);
  const std::string host = (folder / name).string();
  std::ofstream(host, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The time lies up to 20 years before the image time and is rounded down to an even second by
  // /2*2: a draw of 12345 seconds becomes 12344.
  const std::int64_t when = kImageTime - random.Between(0, 20 * kYear) / 2 * 2;
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  if (::utimensat(AT_FDCWD, host.c_str(), times, 0) != 0) throw fat::MtoolsError("cannot set the time of " + host);
  return host;
}

void VolumeWriter::PutFiles(const std::string& folder, const std::vector<NewFile>& files) {
  if (files.empty()) return;
  // -m keeps the host modification time; -D o makes mcopy overwrite on a name clash.
  std::vector<std::string> words = {"-m", "-D", "o"};
  for (std::size_t i = 0; i < files.size(); ++i) words.push_back(HostCopy(files[i], i));
  words.push_back(InVolume(folder.empty() ? "/" : folder + "/"));
  // Only the calls that allocate clusters (mcopy here, and mmd) clear the hint; mdel and mattrib
  // run without clearing it.
  ForgetNextFreeHint();
  mtools_.Run("mcopy", words);
  // Empties the scratch folder so the next batch's index folders start out empty.
  std::filesystem::remove_all(scratch_);
  std::filesystem::create_directories(scratch_);
}

// A path such as "/x.txt" gives the folder "", which PutFiles writes to the root "/".
void VolumeWriter::PutFile(const NewFile& file) { PutFiles(file.path.substr(0, file.path.rfind('/')), {file}); }

void VolumeWriter::MakeFolder(const std::string& path) {
  ForgetNextFreeHint();
  mtools_.Run("mmd", {InVolume(path)});
}

void VolumeWriter::Delete(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  std::vector<std::string> words;
  for (const std::string& path : paths) words.push_back(InVolume(path));
  mtools_.Run("mdel", words);
}

void VolumeWriter::SetAttributes(const std::string& path, const std::vector<std::string>& changes) {
  std::vector<std::string> words = changes;
  words.push_back(InVolume(path));
  mtools_.Run("mattrib", words);
}

}  // namespace vh::fat_image
