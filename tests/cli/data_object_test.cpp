// Varnholt's data object and its class factory in one process: what a
// block leads to (delivered at once, held, replaced, acknowledged, refused,
// dropped) and the answers of the methods a peer may call.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "BrkClassFactory.h"
#include "DataBlock.h"
#include "DataIo.h"
#include "ServiceCommands.h"
#include "temp_machine.h"

namespace {

// One call of the delivery hook: its command and the payload its block carried.
struct Delivered {
  DWORD command;
  std::string payload;  // empty for no block
};
std::mutex gDeliveredLock;
// Filled only by PostMessageConsole and emptied in each fixture constructor, so a test sees only
// its own deliveries.
std::vector<Delivered> gDelivered;

}  // namespace

// The hook the data object calls for each block it acts on: it checks the message is
// WM_DATA_BLOCK, copies the payload out by the header's DataLength and frees the block, so every
// delivered block is freed here.
void PostMessageConsole(UINT message, DWORD command, HGLOBAL block) {
  EXPECT_EQ(message, WM_DATA_BLOCK);
  std::string payload;
  DATA_BLOCK_HEADER header{};
  if (block != nullptr) {
    auto* bytes = static_cast<const char*>(GlobalLock(block));
    std::memcpy(&header, bytes, sizeof header);
    payload.assign(bytes + sizeof header, header.DataLength);
    GlobalUnlock(block);
    GlobalFree(block);
  }
  // The lock keeps deliveries arriving at the same time from appending at once.
  std::lock_guard lock(gDeliveredLock);
  gDelivered.push_back({command, payload});
}

namespace vhtest::cli {
namespace {

class DataObject : public ::testing::Test {
 protected:
  // The machine is attached first, then the multithreaded apartment joined, the data exchange
  // started and the object made through the factory; the destructor undoes these in reverse order.
  DataObject() {
    machine_.Attach();
    gDelivered.clear();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_TRUE(InitializeDataIo());
    EXPECT_EQ(VarnholtClassFactory().CreateInstance(nullptr, IID_IDataObject, reinterpret_cast<void**>(&object_)),
              S_OK);
  }
  ~DataObject() override {
    if (object_ != nullptr) object_->Release();
    ShutdownDataIo();
    CoUninitialize();
    TempMachine::Detach();
  }

  // Builds a block for command and mode, then overwrites its Tag2 so a test can send a header the
  // object must reject, and hands it to SetData with release TRUE.
  HRESULT Send(DWORD command, const std::string& payload, DWORD mode, WORD tag2 = kBlockTag2) {
    HGLOBAL block = MakeDataBlock(command, payload.data(), static_cast<DWORD>(payload.size()), GUID_NULL, 1, mode);
    auto* header = static_cast<DATA_BLOCK_HEADER*>(GlobalLock(block));
    header->Tag2 = tag2;
    GlobalUnlock(block);
    FORMATETC format = DataBlockFormat();
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = block;
    HRESULT hr = object_->SetData(&format, &medium, TRUE);
    if (medium.hGlobal != nullptr) GlobalFree(block);
    return hr;
  }
  // The payload of the block the object holds; nothing when it holds none.
  std::optional<std::string> ReadBack() {
    // The object hands back a copy, which is freed here once the payload is taken out by
    // DataLength.
    HGLOBAL copy = DataIoClientGetData(object_);
    if (copy == nullptr) return std::nullopt;
    auto* bytes = static_cast<const char*>(GlobalLock(copy));
    DATA_BLOCK_HEADER header{};
    std::memcpy(&header, bytes, sizeof header);
    std::string payload(bytes + sizeof header, header.DataLength);
    GlobalUnlock(copy);
    GlobalFree(copy);
    return payload;
  }
  std::vector<DWORD> DeliveredCommands() {
    std::vector<DWORD> commands;
    for (const Delivered& d : gDelivered) commands.push_back(d.command);
    return commands;
  }

  TempMachine machine_;
  IDataObject* object_ = nullptr;
};

// Both at-once and no-handshake blocks reach the hook immediately and in the order sent.
TEST_F(DataObject, ABlockToActOnAtOnceIsDelivered) {
  EXPECT_EQ(Send(CMD_JOB_ACCEPTED, "now", ACK_MODE_AT_ONCE), S_OK);
  EXPECT_EQ(Send(CMD_JOB_ENDED, "too", ACK_MODE_NO_HANDSHAKE), S_OK);
  ASSERT_EQ(gDelivered.size(), 2u);
  EXPECT_EQ(gDelivered[0].payload, "now");
  EXPECT_EQ(DeliveredCommands(), (std::vector<DWORD>{CMD_JOB_ACCEPTED, CMD_JOB_ENDED}));
}

// An empty payload is delivered at once even in hold mode, so nothing is left to read back.
TEST_F(DataObject, AZeroLengthCommandIsDeliveredAtOnceAndNotHeld) {
  EXPECT_EQ(Send(CMD_HEARTBEAT, "", ACK_MODE_HOLD), S_OK);
  EXPECT_EQ(DeliveredCommands(), std::vector<DWORD>{CMD_HEARTBEAT});
  EXPECT_EQ(ReadBack(), std::nullopt);
}

// A held block is not delivered on arrival; it can be read back until an acknowledge, which
// delivers it with its own command and leaves nothing held.
TEST_F(DataObject, AHeldBlockWaitsForTheAcknowledge) {
  EXPECT_EQ(Send(CMD_JOB_ACCEPTED, "job", ACK_MODE_HOLD), S_OK);
  EXPECT_TRUE(gDelivered.empty());
  EXPECT_EQ(ReadBack(), "job");
  EXPECT_EQ(Send(CMD_ACKNOWLEDGE, "", ACK_MODE_HOLD), S_OK);
  ASSERT_EQ(DeliveredCommands(), std::vector<DWORD>{CMD_JOB_ACCEPTED});
  EXPECT_EQ(gDelivered[0].payload, "job");
  EXPECT_EQ(ReadBack(), std::nullopt);
}

// Only the second block is delivered; the first never reaches the hook.
TEST_F(DataObject, ALaterHeldBlockReplacesTheFirstAndIsDeliveredWithItsOwnCommand) {
  Send(CMD_JOB_ACCEPTED, "first", ACK_MODE_HOLD);
  Send(CMD_JOB_ENDED, "second", ACK_MODE_HOLD);
  EXPECT_EQ(ReadBack(), "second");
  Send(CMD_ACKNOWLEDGE, "", ACK_MODE_HOLD);
  ASSERT_EQ(DeliveredCommands(), std::vector<DWORD>{CMD_JOB_ENDED});
  EXPECT_EQ(gDelivered[0].payload, "second");
}

// After a refuse nothing is held, so the next acknowledge delivers nothing.
TEST_F(DataObject, ARefusedBlockIsDropped) {
  Send(CMD_JOB_ACCEPTED, "job", ACK_MODE_HOLD);
  EXPECT_EQ(Send(CMD_REFUSE, "", ACK_MODE_HOLD), S_OK);
  EXPECT_EQ(ReadBack(), std::nullopt);
  EXPECT_EQ(Send(CMD_ACKNOWLEDGE, "", ACK_MODE_HOLD), S_OK);
  EXPECT_TRUE(gDelivered.empty());
}

TEST_F(DataObject, BlocksWithAWrongHeaderOrModeAreNotActedOn) {
  // Tag2 3 makes SetData fail, while mode 7 is answered with S_OK but neither delivered nor held.
  EXPECT_EQ(Send(CMD_JOB_ACCEPTED, "job", ACK_MODE_AT_ONCE, 3), E_FAIL);
  EXPECT_EQ(Send(CMD_JOB_ACCEPTED, "job", 7), S_OK);
  EXPECT_TRUE(gDelivered.empty());
  EXPECT_EQ(ReadBack(), std::nullopt);
}

TEST_F(DataObject, ABlockShorterThanItsHeaderSaysIsNotActedOn) {
  HGLOBAL block = MakeDataBlock(CMD_JOB_ACCEPTED, "job", 3, GUID_NULL, 1, ACK_MODE_AT_ONCE);
  auto* header = static_cast<DATA_BLOCK_HEADER*>(GlobalLock(block));
  // DataLength 4096 claims far more than the three payload bytes in the block, so SetData must
  // fail; release FALSE leaves the block with the test, which frees it itself.
  header->DataLength = 4096;
  GlobalUnlock(block);
  FORMATETC format = DataBlockFormat();
  STGMEDIUM medium{};
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = block;
  EXPECT_EQ(object_->SetData(&format, &medium, FALSE), E_FAIL);
  GlobalFree(block);
  EXPECT_TRUE(gDelivered.empty());
}

TEST_F(DataObject, AnswersTheMethodsAPeerMayCall) {
  FORMATETC format = DataBlockFormat();
  FORMATETC wrongFormat = {2, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  FORMATETC wrongMedium = {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_FILE};
  EXPECT_EQ(object_->QueryGetData(&format), S_OK);
  EXPECT_EQ(object_->QueryGetData(&wrongFormat), DV_E_FORMATETC);
  EXPECT_EQ(object_->QueryGetData(&wrongMedium), DV_E_TYMED);
  STGMEDIUM medium{};
  // A fresh object holds no block, so GetData with the right format fails with E_FAIL.
  EXPECT_EQ(object_->GetData(&format, &medium), E_FAIL);
  EXPECT_EQ(object_->GetData(&wrongFormat, &medium), DV_E_FORMATETC);
  EXPECT_EQ(object_->GetDataHere(&format, &medium), E_NOTIMPL);
  EXPECT_EQ(object_->GetCanonicalFormatEtc(&format, &wrongFormat), DATA_S_SAMEFORMATETC);
  DWORD connection = 0;
  EXPECT_EQ(object_->DAdvise(&format, 0, nullptr, &connection), E_NOTIMPL);
  EXPECT_EQ(object_->DUnadvise(1), OLE_E_ADVISENOTSUPPORTED);
  EXPECT_EQ(object_->EnumDAdvise(nullptr), OLE_E_ADVISENOTSUPPORTED);

  IAdviseSink* sink = nullptr;
  // The object also answers for IAdviseSink; the reference taken is released at once.
  EXPECT_EQ(object_->QueryInterface(IID_IAdviseSink, reinterpret_cast<void**>(&sink)), S_OK);
  sink->Release();
  // A refused interface must leave the out pointer null, and a null out pointer is rejected with
  // E_INVALIDARG.
  EXPECT_EQ(object_->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&sink)), E_NOINTERFACE);
  EXPECT_EQ(sink, nullptr);
  EXPECT_EQ(object_->QueryInterface(IID_IUnknown, nullptr), E_INVALIDARG);
}

TEST_F(DataObject, TheFactoryRefusesAggregationAndLocksAndCountsTheObjects) {
  void* made = nullptr;
  // An outer unknown, here the object itself, is refused.
  EXPECT_EQ(VarnholtClassFactory().CreateInstance(object_, IID_IDataObject, &made), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(VarnholtClassFactory().LockServer(TRUE), E_FAIL);
  // LockServer(TRUE) fails, and the factory's AddRef answers 1 here.
  EXPECT_EQ(VarnholtClassFactory().AddRef(), 1u);
  // The gone event stays unset while the fixture's object lives and is set as soon as that last
  // object is released.
  EXPECT_EQ(WaitForSingleObject(DataObjectsGoneEvent(), 0), WAIT_TIMEOUT);
  object_->Release();
  // Nulled so the destructor does not release it a second time.
  object_ = nullptr;
  EXPECT_EQ(WaitForSingleObject(DataObjectsGoneEvent(), 0), WAIT_OBJECT_0);
}

}  // namespace
}  // namespace vhtest::cli
