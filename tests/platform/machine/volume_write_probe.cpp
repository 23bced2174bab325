// A native program that writes sectors 1 to N of drive C:, each filled with
// its own number, and says how each write went: "write K ok" or "write K
// failed". The machine's planned faults decide which of them reach the volume.
#include <cstdlib>

#include "Messages.h"

namespace program {

int main(int argc, char* argv[], char*[]) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 0;
  HANDLE volume = CreateFile(u"\\\\.\\C:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  if (volume == INVALID_HANDLE_VALUE) {
    BRprintf(u"cannot open C:\n");
    return 1;
  }
  BYTE sector[512];
  WCHAR line[64];
  for (int k = 1; k <= count; ++k) {
    for (BYTE& b : sector) b = static_cast<BYTE>(k);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(k * 512);
    DWORD written = 0;
    BOOL ok = WriteFile(volume, sector, sizeof sector, &written, &at);
    swprintf(line, u"write %ld %s\n", k, ok ? u"ok" : u"failed");
    BRprintf(line);
  }
  return 0;
}

}  // namespace program
