// The product's data blocks as the service exchanges them with a client, in
// the layout the command-line program's data exchange makes and reads
// (DataBlock.h): a fixed header carrying a command number, then the payload,
// handed over in global memory through the peer's IDataObject::SetData. With
// verification, a block is held by its receiver until the sender has read it
// back through GetData and acknowledged it (or dropped when refused).
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "DataBlock.h"
#include "ServiceCommands.h"
#include "com/objbase.h"

namespace vh::service {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kAcknowledge = CMD_ACKNOWLEDGE;
inline constexpr std::uint32_t kRefuse = CMD_REFUSE;

enum class AckMode : std::uint32_t {
  AtOnce = ACK_MODE_AT_ONCE,
  HoldUntilAcknowledged = ACK_MODE_HOLD,
  AtOnceNoHandshake = ACK_MODE_NO_HANDSHAKE
};

struct Block {
  std::uint32_t command = 0;
  std::uint32_t sequence = 0;
  AckMode ackMode = AckMode::AtOnce;
  GUID clientId{};
  Bytes payload;
};

// A new movable block; null when memory runs out.
HGLOBAL MakeBlock(const Block& block);
// The block in memory; nothing when it is too short or its header words are wrong.
std::optional<Block> ReadBlock(HGLOBAL memory);

// The receiving side of one data object: SetData hands each block to
// Receive, which says what to act on now; GetData answers with Held.
class BlockReceiver {
 public:
  // The block to act on, if any; E_FAIL in status for a block that is refused.
  std::optional<Block> Receive(const Block& block, HRESULT& status);
  // A copy of the held block for the sender's read-back; null when none.
  HGLOBAL Held();

 private:
  std::mutex mutex_;  // calls arrive on several of COM's threads
  std::optional<Block> held_;
};

// The sending side: every block gets a new sequence number and this
// sender's identifier.
class BlockSender {
 public:
  explicit BlockSender(bool verification);
  // Sends the command to the peer; with verification, reads it back and
  // acknowledges or refuses it. False when the peer's SetData failed.
  bool Send(IDataObject* peer, std::uint32_t command, const Bytes& payload);

 private:
  bool SendOnce(IDataObject* peer, std::uint32_t command, const Bytes& payload, AckMode mode, std::uint32_t sequence);

  bool verification_;
  GUID id_{};
  std::mutex mutex_;
  std::uint32_t sequence_ = 0;
};

}  // namespace vh::service
