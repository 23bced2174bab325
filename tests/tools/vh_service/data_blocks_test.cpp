// The data blocks as bytes, and the receiver's handshake: a block is acted
// on only once its sender has acknowledged it; a refused block is dropped; a
// second block replaces a held one; a block with wrong header words is not
// acted on.
#include "data_blocks.h"

#include <gtest/gtest.h>

#include <cstring>

#include "temp_machine.h"

namespace vhtest::service {
namespace {

using namespace vh::service;

class DataBlocks : public ::testing::Test {
 protected:
  DataBlocks() { machine_.Attach(vh::ClockKind::Virtual); }
  ~DataBlocks() override { vhtest::TempMachine::Detach(); }

  static std::vector<std::uint8_t> Bytes(HGLOBAL memory) {
    const auto* data = static_cast<const std::uint8_t*>(GlobalLock(memory));
    std::vector<std::uint8_t> bytes(data, data + GlobalSize(memory));
    GlobalUnlock(memory);
    return bytes;
  }
  static std::uint32_t Word(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
  }
  static Block Command(std::uint32_t command, std::vector<std::uint8_t> payload,
                       AckMode mode = AckMode::HoldUntilAcknowledged) {
    Block block;
    block.command = command;
    block.ackMode = mode;
    block.payload = std::move(payload);
    return block;
  }

  vhtest::TempMachine machine_;
};

TEST_F(DataBlocks, HeaderAndPayloadLieWhereTheFormatPutsThem) {
  Block block = Command(8112, {'a', 'b', 'c'});
  block.sequence = 7;
  HGLOBAL memory = MakeBlock(block);
  std::vector<std::uint8_t> bytes = Bytes(memory);
  ASSERT_EQ(bytes.size(), 3u + 48u);
  EXPECT_EQ(bytes[0], 'R');
  EXPECT_EQ(bytes[1], 'B');
  EXPECT_EQ(Word(bytes, 2) & 0xFFFF, 103u);
  EXPECT_EQ(Word(bytes, 4) & 0xFFFF, 2u);
  EXPECT_EQ(Word(bytes, 6) & 0xFFFF, 1u);
  EXPECT_EQ(Word(bytes, 8), 3u);
  EXPECT_EQ(Word(bytes, 12), 8112u);
  EXPECT_EQ(Word(bytes, 32), 7u);
  EXPECT_EQ(Word(bytes, 36), 1u);
  EXPECT_EQ(Word(bytes, 40), 0u);
  EXPECT_EQ(std::string(bytes.begin() + 44, bytes.begin() + 47), "abc");
  auto read = ReadBlock(memory);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->payload, block.payload);
  GlobalFree(memory);
}

TEST_F(DataBlocks, ABlockWhoseThirdHeaderWordIsNotTwoIsNotRead) {
  HGLOBAL memory = MakeBlock(Command(8112, {1, 2}));
  auto* bytes = static_cast<std::uint8_t*>(GlobalLock(memory));
  bytes[4] = 3;
  GlobalUnlock(memory);
  EXPECT_FALSE(ReadBlock(memory).has_value());
  GlobalFree(memory);
}

TEST_F(DataBlocks, TheHandshakeHoldsReplacesDeliversAndDrops) {
  BlockReceiver receiver;
  HRESULT status = E_FAIL;
  // A zero-length command is acted on at once.
  auto now = receiver.Receive(Command(8626, {}), status);
  ASSERT_TRUE(now.has_value());
  EXPECT_EQ(now->command, 8626u);
  // A block with data waits; a second replaces it; the acknowledge delivers the second.
  EXPECT_FALSE(receiver.Receive(Command(8112, {1}), status).has_value());
  EXPECT_FALSE(receiver.Receive(Command(8638, {2}), status).has_value());
  HGLOBAL held = receiver.Held();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(ReadBlock(held)->command, 8638u);
  GlobalFree(held);
  auto acknowledged = receiver.Receive(Command(kAcknowledge, {}), status);
  ASSERT_TRUE(acknowledged.has_value());
  EXPECT_EQ(acknowledged->command, 8638u);
  EXPECT_EQ(acknowledged->payload, std::vector<std::uint8_t>{2});
  EXPECT_EQ(receiver.Held(), nullptr);
  // A refused block is dropped.
  EXPECT_FALSE(receiver.Receive(Command(8112, {3}), status).has_value());
  EXPECT_FALSE(receiver.Receive(Command(kRefuse, {}), status).has_value());
  EXPECT_EQ(status, S_OK);
  EXPECT_FALSE(receiver.Receive(Command(kAcknowledge, {}), status).has_value());
  // Mode 0 acts at once.
  EXPECT_TRUE(receiver.Receive(Command(8112, {4}, AckMode::AtOnce), status).has_value());
}

}  // namespace
}  // namespace vhtest::service
