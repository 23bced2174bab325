// The write generation of volume images: a count that moves whenever anyone
// writes an image, through any handle of any process of the host, or
// replaces, truncates or removes it. The host's kernel reports each such
// change of a watched file before the write returns, so a generation read
// after a write has happened always differs from one read before it.
// A cache of what an image holds stays valid while its generation stands.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vh {

class VolumeWriteWatch {
 public:
  // The watch of this process.
  static VolumeWriteWatch& Instance();
  ~VolumeWriteWatch();
  VolumeWriteWatch(const VolumeWriteWatch&) = delete;
  VolumeWriteWatch& operator=(const VolumeWriteWatch&) = delete;

  // What Watch hands out: names one watched image until Unwatch.
  struct Token {
    std::uint64_t epoch = 0;
    int watch = -1;
  };

  // Starts watching the image or device at path; nothing when the host
  // cannot watch it (no watches left, a file that is gone).
  std::optional<Token> Watch(const std::string& path);
  void Unwatch(const Token& token);
  // The image's generation now, with every change reported so far counted;
  // nothing when the watch has ended (a fork, a failure of the host).
  std::optional<std::uint64_t> Generation(const Token& token);

 private:
  VolumeWriteWatch() = default;
  // A child made by fork shares its parent's reports: it starts a watch of
  // its own, and every token of the parent counts as changed.
  void RenewAfterFork();
  void ReadReports();

  std::mutex mutex_;
  pid_t pid_ = -1;
  int fd_ = -1;
  std::uint64_t epoch_ = 0;
  std::uint64_t overflows_ = 0;  // times the kernel dropped reports
  struct Watched {
    unsigned users = 0;
    std::uint64_t changes = 0;
  };
  std::map<int, Watched> watched_;
};

}  // namespace vh
