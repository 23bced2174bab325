// The local sockets COM calls travel on: one listening socket per process
// in the machine folder's com/ folder, which only the machine's user may
// enter, and messages framed by a 32-bit length. Socket names are reached
// through the folder's descriptor, so a deep machine folder never runs past
// the length a socket address holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace vh::com {

// The machine's com/ folder, made (mode 0700) when missing; its descriptor,
// or -1.
int OpenComFolder(const std::filesystem::path& machineDir);

// A listening socket of the name in the folder (mode 0600), or -1.
int ListenAt(int folderFd, const std::string& name);
// A connection to the socket of that name, or -1 when nobody listens there.
int ConnectTo(int folderFd, const std::string& name);
void RemoveSocket(int folderFd, const std::string& name);

// The connecting process runs as this process's user.
bool PeerIsSameUser(int fd);

// One message; false when the peer is gone.
bool SendMessage(int fd, std::span<const std::uint8_t> message);
// The next message; false at the end of the connection or for a length no
// message of this protocol has.
bool ReceiveMessage(int fd, std::vector<std::uint8_t>& message);

}  // namespace vh::com
