// The command numbers the service and the product's command-line program
// exchange, and the payloads the service reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data_blocks.h"

namespace vh::service {

// The service's data-object class.
inline constexpr CLSID kServiceClass = {0xF12FCA3B, 0x35CB, 0x45F1, {0x84, 0x5D, 0x8C, 0x82, 0x4C, 0x50, 0x50, 0x03}};

enum Command : std::uint32_t {
  kJobStart = 8112,
  kJobAccepted = 8113,
  kEngineFailedToStart = 8114,
  kHeartbeat = 8300,
  kConnect = 8597,
  kDisconnectLast = 8602,
  kVolumeInUse = 8607,
  kVolumeNotWriteable = 8608,
  kDisconnect = 8626,
  kReady = 8634,
  kJobStop = 8638,
  kJobEnded = 8703,
};

// The connect payload: the client's computer name (wide, at byte 210).
std::u16string ConnectComputerName(const Bytes& payload);

struct JobRequest {
  char letter = 0;        // upper case
  bool bootTime = false;  // "-BO" after the volume
};
// "\\.\X:\" and an optional "-BO"; nothing for any other text.
std::optional<JobRequest> ReadJobRequest(const Bytes& payload);

}  // namespace vh::service
