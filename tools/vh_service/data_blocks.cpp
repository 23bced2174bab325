#include "data_blocks.h"

#include <cstring>

namespace vh::service {
namespace {

constexpr std::uint16_t kSignature = 0x4252;  // 'BR'
constexpr std::uint16_t kTags[3] = {103, 2, 1};
constexpr std::size_t kHeaderBytes = 44;
constexpr std::size_t kUnusedTail = 4;

template <typename T>
void Put(std::uint8_t* at, T value) {
  std::memcpy(at, &value, sizeof value);
}
template <typename T>
T Get(const std::uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

}  // namespace

FORMATETC BlockFormat() { return {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

HGLOBAL MakeBlock(const Block& block) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, block.payload.size() + kHeaderBytes + kUnusedTail);
  if (memory == nullptr) return nullptr;
  auto* bytes = static_cast<std::uint8_t*>(GlobalLock(memory));
  Put(bytes, kSignature);
  for (int i = 0; i < 3; ++i) Put(bytes + 2 + 2 * i, kTags[i]);
  Put(bytes + 8, static_cast<std::uint32_t>(block.payload.size()));
  Put(bytes + 12, block.command);
  std::memcpy(bytes + 16, &block.clientId, sizeof block.clientId);
  Put(bytes + 32, block.sequence);
  Put(bytes + 36, static_cast<std::uint32_t>(block.ackMode));
  Put(bytes + 40, std::uint32_t{0});
  if (!block.payload.empty()) std::memcpy(bytes + kHeaderBytes, block.payload.data(), block.payload.size());
  GlobalUnlock(memory);
  return memory;
}

std::optional<Block> ReadBlock(HGLOBAL memory) {
  const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(memory));
  if (bytes == nullptr) return std::nullopt;
  std::size_t size = GlobalSize(memory);
  std::optional<Block> block;
  bool headerFits = size >= kHeaderBytes;
  if (headerFits && Get<std::uint16_t>(bytes) == kSignature && Get<std::uint16_t>(bytes + 2) == kTags[0] &&
      Get<std::uint16_t>(bytes + 4) == kTags[1] && Get<std::uint16_t>(bytes + 6) == kTags[2] &&
      Get<std::uint32_t>(bytes + 8) <= size - kHeaderBytes) {
    block.emplace();
    block->command = Get<std::uint32_t>(bytes + 12);
    std::memcpy(&block->clientId, bytes + 16, sizeof block->clientId);
    block->sequence = Get<std::uint32_t>(bytes + 32);
    block->ackMode = static_cast<AckMode>(Get<std::uint32_t>(bytes + 36));
    block->payload.assign(bytes + kHeaderBytes, bytes + kHeaderBytes + Get<std::uint32_t>(bytes + 8));
  }
  GlobalUnlock(memory);
  return block;
}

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
  if (block.command == kAcknowledge) {
    std::optional<Block> acknowledged = std::move(held_);
    held_.reset();
    return acknowledged;
  }
  if (block.command == kRefuse) {
    held_.reset();
    return std::nullopt;
  }
  if (block.payload.empty() && !answer) return block;
  held_ = block;
  return std::nullopt;
}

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
  FORMATETC format = BlockFormat();
  // With release set the peer owns the block, also when its call fails.
  return SUCCEEDED(peer->SetData(&format, &medium, TRUE));
}

bool BlockSender::Send(IDataObject* peer, std::uint32_t command, const Bytes& payload) {
  std::uint32_t sequence = 0;
  {
    std::lock_guard lock(mutex_);
    sequence = ++sequence_;
  }
  if (!verification_) return SendOnce(peer, command, payload, AckMode::AtOnce, sequence);
  if (!SendOnce(peer, command, payload, AckMode::HoldUntilAcknowledged, sequence)) return false;
  if (payload.empty()) return true;
  bool same = true;
  FORMATETC format = BlockFormat();
  STGMEDIUM copy{};
  if (SUCCEEDED(peer->GetData(&format, &copy))) {
    auto readBack = ReadBlock(copy.hGlobal);
    same = readBack && readBack->payload == payload;
    ReleaseStgMedium(&copy);
  }
  SendOnce(peer, same ? kAcknowledge : kRefuse, {}, AckMode::HoldUntilAcknowledged, sequence);
  return true;
}

}  // namespace vh::service
