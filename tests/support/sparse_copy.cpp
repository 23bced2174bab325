/*
 * Copies an image while keeping its holes. The copy is first sized to the source with ftruncate,
 * which leaves it entirely hole. SEEK_DATA and SEEK_HOLE then walk the source's data ranges, and
 * CopyRange copies each range to the same offsets through a 1 MiB buffer.
 */
#include "sparse_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

namespace vhtest {
namespace {

// Owns one open file descriptor and closes it when destroyed; failing to open throws.
class Descriptor {
 public:
  Descriptor(const std::filesystem::path& path, int flags) : fd_(::open(path.c_str(), flags | O_CLOEXEC, 0644)) {
    if (fd_ < 0) throw std::runtime_error("cannot open " + path.string());
  }
  ~Descriptor() { ::close(fd_); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

void CopyRange(int from, int to, off_t begin, off_t end) {
  std::vector<char> buffer(1 << 20);
  for (off_t at = begin; at < end;) {
    // Asks for at most one buffer's worth: with 3 MiB left it asks for 1 MiB, with 100 bytes left
    // it asks for 100.
    const auto wanted = static_cast<std::size_t>(std::min<off_t>(end - at, static_cast<off_t>(buffer.size())));
    const ssize_t got = ::pread(from, buffer.data(), wanted, at);
    // A read of zero bytes inside a data range is treated as a failure, just like an error.
    if (got <= 0) throw std::runtime_error("cannot read the image to copy");
    if (::pwrite(to, buffer.data(), static_cast<std::size_t>(got), at) != got) {
      throw std::runtime_error("cannot write the image's copy");
    }
    at += got;
  }
}

}  // namespace

void CopySparse(const std::filesystem::path& from, const std::filesystem::path& to) {
  const Descriptor source(from, O_RDONLY);
  const Descriptor copy(to, O_WRONLY | O_CREAT | O_TRUNC);
  const off_t size = ::lseek(source.fd(), 0, SEEK_END);
  if (size < 0 || ::ftruncate(copy.fd(), size) != 0) throw std::runtime_error("cannot size " + to.string());
  // SEEK_DATA returns -1 when no data lies at or after the offset, which ends the loop. A source
  // with no data leaves the copy all hole.
  for (off_t data = ::lseek(source.fd(), 0, SEEK_DATA); data >= 0 && data < size;) {
    off_t hole = ::lseek(source.fd(), data, SEEK_HOLE);
    // Where SEEK_HOLE fails, the data is taken to run to the end of the file.
    if (hole < 0) hole = size;
    CopyRange(source.fd(), copy.fd(), data, hole);
    data = ::lseek(source.fd(), hole, SEEK_DATA);
  }
}

}  // namespace vhtest
