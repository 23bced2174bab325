/*
 * Wraps Unix stream sockets for the call transport: a private com/ folder, listening and
 * connecting by names relative to that folder's descriptor, a peer-user check, and framed
 * messages. Each frame is a four-byte little-endian length followed by that many bytes, and sends
 * and receives loop until the whole frame has moved.
 */
#include "com/local_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vh::com {
namespace {

// Largest message body accepted: 256 << 20 bytes, that is 256 MiB.
constexpr std::uint32_t kLargestMessage = 256u << 20;

bool Address(int folderFd, const std::string& name, sockaddr_un& address) {
  // The /proc/self/fd entry stands for the folder, so the address length depends only on the
  // descriptor number and the name, not on how deep the folder is.
  std::string path = "/proc/self/fd/" + std::to_string(folderFd) + "/" + name;
  // Room is kept for the terminating NUL copied below; a path that would not fit is refused rather
  // than cut short.
  if (path.size() >= sizeof(address.sun_path)) return false;
  address = {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the send fails instead and false is
    // returned.
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 is the peer's orderly close, so a frame cut short counts as a failure too.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int OpenComFolder(const std::filesystem::path& machineDir) {
  std::filesystem::path folder = machineDir / "com";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int ListenAt(int folderFd, const std::string& name) {
  sockaddr_un address{};
  if (!Address(folderFd, name, address)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Binding makes the socket file; chmod limits it to the owner before listen starts queueing
  // peers, up to 64 at a time. Any failing step closes the descriptor.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::chmod(address.sun_path, 0600) != 0 ||
      ::listen(fd, 64) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int ConnectTo(int folderFd, const std::string& name) {
  sockaddr_un address{};
  if (!Address(folderFd, name, address)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void RemoveSocket(int folderFd, const std::string& name) { ::unlinkat(folderFd, name.c_str(), 0); }

bool PeerIsSameUser(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  // SO_PEERCRED gives the peer's credentials from when it connected; its user id is compared with
  // this process's effective one.
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::geteuid();
}

bool SendMessage(int fd, std::span<const std::uint8_t> message) {
  std::uint8_t length[4];
  // The length goes out little-endian: a 300-byte message gets the prefix 2C 01 00 00.
  for (int i = 0; i < 4; ++i) length[i] = static_cast<std::uint8_t>(message.size() >> (8 * i));
  std::vector<std::uint8_t> frame(length, length + 4);
  frame.insert(frame.end(), message.begin(), message.end());
  return WriteAll(fd, frame.data(), frame.size());
}

bool ReceiveMessage(int fd, std::vector<std::uint8_t>& message) {
  std::uint8_t length[4];
  if (!ReadAll(fd, length, 4)) return false;
  std::uint32_t size = 0;
  for (int i = 0; i < 4; ++i) size |= static_cast<std::uint32_t>(length[i]) << (8 * i);
  // A zero or oversized length is treated as a broken stream, and nothing is allocated for it.
  if (size == 0 || size > kLargestMessage) return false;
  message.resize(size);
  return ReadAll(fd, message.data(), size);
}

}  // namespace vh::com
