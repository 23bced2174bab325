/*
 * Wraps the product's data blocks in Block values and runs the handshake between a sender and a
 * receiver. MakeBlock and ReadBlock convert between Block and global memory. BlockSender::Send
 * gives each block a new sequence number and hands it to the peer's SetData. With verification, it
 * then reads a non-empty payload back through GetData and answers with kAcknowledge or kRefuse
 * under the same sequence number. BlockReceiver::Receive keeps that block in held_ until the
 * answer arrives, and Held serves the read-back.
 */
#include "data_blocks.h"

namespace vh::service {

HGLOBAL MakeBlock(const Block& block) {
  return MakeDataBlock(block.command, block.payload.data(), static_cast<DWORD>(block.payload.size()), block.clientId,
                       block.sequence, static_cast<DWORD>(block.ackMode));
}

// ReadDataBlockHeader checks the header first; the payload is copied out of the locked memory so
// the block outlives the handle.
std::optional<Block> ReadBlock(HGLOBAL memory) {
  DATA_BLOCK_HEADER header;
  if (!ReadDataBlockHeader(memory, &header)) return std::nullopt;
  const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(memory));
  if (bytes == nullptr) return std::nullopt;
  const std::uint8_t* payload = bytes + sizeof header;
  Block block{header.Command, header.Sequence, static_cast<AckMode>(header.AckMode), header.ClientId,
              Bytes(payload, payload + header.DataLength)};
  GlobalUnlock(memory);
  return block;
}

// AtOnce blocks are acted on at once, AtOnceNoHandshake blocks only when they carry a payload, and
// unknown modes never. In hold mode a new block replaces any earlier held one.
std::optional<Block> BlockReceiver::Receive(const Block& block, HRESULT& status) {
  status = S_OK;
  std::lock_guard lock(mutex_);
  bool answer = block.command == kAcknowledge || block.command == kRefuse;
  switch (block.ackMode) {
    case AckMode::AtOnce:
      return block;
    case AckMode::AtOnceNoHandshake:
      if (!block.payload.empty()) return block;
      return std::nullopt;
    case AckMode::HoldUntilAcknowledged:
      break;
    default:
      return std::nullopt;
  }
  // An acknowledgement releases the held block for delivery; if none is held, the empty optional
  // is returned.
  if (block.command == kAcknowledge) {
    std::optional<Block> acknowledged = std::move(held_);
    held_.reset();
    return acknowledged;
  }
  if (block.command == kRefuse) {
    held_.reset();
    return std::nullopt;
  }
  // An empty hold-mode command is passed on at once, because its sender does no read-back for an
  // empty payload.
  if (block.payload.empty() && !answer) return block;
  held_ = block;
  return std::nullopt;
}

// Builds a new block on each call, so the caller owns the returned memory.
HGLOBAL BlockReceiver::Held() {
  std::lock_guard lock(mutex_);
  return held_ ? MakeBlock(*held_) : nullptr;
}

BlockSender::BlockSender(bool verification) : verification_(verification) { CoCreateGuid(&id_); }

bool BlockSender::SendOnce(IDataObject* peer, std::uint32_t command, const Bytes& payload, AckMode mode,
                           std::uint32_t sequence) {
  Block block{command, sequence, mode, id_, payload};
  STGMEDIUM medium{};
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = MakeBlock(block);
  if (medium.hGlobal == nullptr) return false;
  FORMATETC format = DataBlockFormat();
  // With release set the peer owns the block, also when its call fails.
  return SUCCEEDED(peer->SetData(&format, &medium, TRUE));
}

// The mutex only guards the counter: each call takes the next number, starting at 1.
bool BlockSender::Send(IDataObject* peer, std::uint32_t command, const Bytes& payload) {
  std::uint32_t sequence = 0;
  {
    std::lock_guard lock(mutex_);
    sequence = ++sequence_;
  }
  if (!verification_) return SendOnce(peer, command, payload, AckMode::AtOnce, sequence);
  if (!SendOnce(peer, command, payload, AckMode::HoldUntilAcknowledged, sequence)) return false;
  // An empty payload is passed straight on by the receiver, so there is nothing held to read back.
  if (payload.empty()) return true;
  bool same = true;
  FORMATETC format = DataBlockFormat();
  STGMEDIUM copy{};
  // If GetData fails, no comparison is made and same stays true, so the block is acknowledged.
  if (SUCCEEDED(peer->GetData(&format, &copy))) {
    auto readBack = ReadBlock(copy.hGlobal);
    same = readBack && readBack->payload == payload;
    ReleaseStgMedium(&copy);
  }
  // The answer carries the original sequence. Its result is not checked: Send is true once the
  // data block itself was taken.
  SendOnce(peer, same ? kAcknowledge : kRefuse, {}, AckMode::HoldUntilAcknowledged, sequence);
  return true;
}

}  // namespace vh::service
