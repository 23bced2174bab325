// A data object of another process, used through its proxy: blocks of
// global memory both ways, the object's own statuses carried back, advise
// sinks called back on this process's own threads, and the interface
// queries and proxy security the programs use.
#include <gtest/gtest.h>

#include <set>

#include "com_machine.h"
#include "machine/process.h"
#include "win32/last_error.h"

namespace vhtest::com {
namespace {

class DataExchange : public ComMachine {
 protected:
  // value_or(0) leaves server_ at 0 when no registration is found, so the destructor then skips
  // the wait.
  DataExchange() : text_(CreateText()), server_(RegisteredServer(kTextClass).value_or(0)) {}
  ~DataExchange() override {
    // The object is released before the wait for the server, so that wait comes after the test's
    // last reference is gone.
    if (text_ != nullptr) text_->Release();
    if (server_ != 0) WaitForEnd(server_);
  }

  IDataObject* text_;
  pid_t server_;
  FORMATETC format_ = TextFormat();
};

TEST_F(DataExchange, SetDataWithReleaseGivesTheBlockAwayAndGetDataReturnsANewOne) {
  STGMEDIUM sent = TextMedium("to the server");
  HGLOBAL given = sent.hGlobal;
  ASSERT_EQ(text_->SetData(&format_, &sent, TRUE), S_OK);
  // With release TRUE the caller's medium is cleared once the block has gone to the other process.
  EXPECT_EQ(sent.hGlobal, nullptr);
  // Size 0 and ERROR_INVALID_HANDLE show the given block was freed in this process.
  EXPECT_EQ(GlobalSize(given), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  STGMEDIUM answer{};
  ASSERT_EQ(text_->GetData(&format_, &answer), S_OK);
  EXPECT_EQ(answer.tymed, TYMED_HGLOBAL);
  EXPECT_EQ(answer.pUnkForRelease, nullptr);
  // The server's GetData prefixes "echo:" to the last text it was set.
  EXPECT_EQ(BlockText(answer.hGlobal), "echo:to the server");
  ReleaseStgMedium(&answer);
  // ReleaseStgMedium frees the block and clears the handle.
  EXPECT_EQ(answer.hGlobal, nullptr);
}

TEST_F(DataExchange, SetDataWithoutReleaseLeavesTheCallerItsBlock) {
  STGMEDIUM sent = TextMedium("kept");
  // With release FALSE the block stays the caller's, and the caller frees it below.
  ASSERT_EQ(text_->SetData(&format_, &sent, FALSE), S_OK);
  EXPECT_EQ(BlockText(sent.hGlobal), "kept");
  ReleaseStgMedium(&sent);
}

TEST_F(DataExchange, AFailedSetDataLeavesTheCallerItsBlockEvenWithRelease) {
  // cfFormat 2 is not CF_TEXT, so QueryGetData refuses the call before any release happens.
  FORMATETC wrong = {2, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM sent = TextMedium("refused");
  EXPECT_EQ(text_->SetData(&wrong, &sent, TRUE), DV_E_FORMATETC);
  EXPECT_EQ(BlockText(sent.hGlobal), "refused");
  ReleaseStgMedium(&sent);
}

TEST_F(DataExchange, AMediumOtherThanGlobalMemoryIsNotCarried) {
  STGMEDIUM file{};
  file.tymed = TYMED_FILE;
  // The format is the accepted one, so the DV_E_TYMED answer rests on the medium type alone.
  EXPECT_EQ(text_->SetData(&format_, &file, FALSE), DV_E_TYMED);
}

struct Query {
  const char* name;
  FORMATETC format;
  HRESULT expected;
};

// This combines the fixture's live object with one Query case per test.
class DataQueries : public DataExchange, public ::testing::WithParamInterface<Query> {};

TEST_P(DataQueries, CarryTheObjectsAnswer) {
  FORMATETC format = GetParam().format;
  EXPECT_EQ(text_->QueryGetData(&format), GetParam().expected);
}

// Test names come from Query::name, for example
// Cases/DataQueries.CarryTheObjectsAnswer/OtherAspect.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataQueries,
    ::testing::Values(Query{"TextInGlobalMemory", {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, S_OK},
                      Query{"OtherFormat", {2, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, DV_E_FORMATETC},
                      Query{"OtherAspect", {CF_TEXT, nullptr, DVASPECT_ICON, -1, TYMED_HGLOBAL}, DV_E_FORMATETC},
                      Query{"OtherMedium", {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_FILE}, DV_E_TYMED}),
    [](const ::testing::TestParamInfo<Query>& tested) { return std::string(tested.param.name); });

TEST_F(DataExchange, MethodsNotCarriedOrNotImplementedAnswerAsARealObjectMay) {
  STGMEDIUM here{};
  EXPECT_EQ(text_->GetDataHere(&format_, &here), E_NOTIMPL);
  IEnumFORMATETC* formats = nullptr;
  EXPECT_EQ(text_->EnumFormatEtc(1, &formats), E_NOTIMPL);
  EXPECT_EQ(formats, nullptr);
  IEnumSTATDATA* advises = nullptr;
  // These answers match TextDataObject's own stubs, carried back unchanged.
  EXPECT_EQ(text_->EnumDAdvise(&advises), OLE_E_ADVISENOTSUPPORTED);
  FORMATETC canonical{};
  // GetCanonicalFormatEtc ignores its input and always writes TextFormat, so CF_TEXT and
  // TYMED_HGLOBAL come back.
  EXPECT_EQ(text_->GetCanonicalFormatEtc(&format_, &canonical), DATA_S_SAMEFORMATETC);
  EXPECT_EQ(canonical.cfFormat, CF_TEXT);
  EXPECT_EQ(canonical.tymed, TYMED_HGLOBAL);
}

TEST_F(DataExchange, AnAdviseSinkHearsOfChangesOnThisProcesssOwnThreads) {
  auto* sink = new RecordingSink;
  DWORD connection = 0;
  ASSERT_EQ(text_->DAdvise(&format_, 0, sink, &connection), S_OK);
  EXPECT_NE(connection, 0u);

  for (const char* text : {"one", "two"}) {
    STGMEDIUM sent = TextMedium(text);
    ASSERT_EQ(text_->SetData(&format_, &sent, TRUE), S_OK);
  }
  // The two notifications may arrive in either order, hence the multiset comparison.
  auto changes = sink->WaitFor(2);
  ASSERT_EQ(changes.size(), 2u);
  std::multiset<std::string> texts = {changes[0].text, changes[1].text};
  EXPECT_EQ(texts, (std::multiset<std::string>{"changed:one", "changed:two"}));
  // No callback may run on the test's own thread, which is blocked in its calls.
  for (const auto& change : changes) EXPECT_NE(change.thread, std::this_thread::get_id());

  EXPECT_EQ(text_->DUnadvise(connection), S_OK);
  // The first DUnadvise removed the connection, so a second one finds nothing.
  EXPECT_EQ(text_->DUnadvise(connection), MakeFailure(0x80040004u));  // OLE_E_NOCONNECTION
  sink->Release();
}

// The product's way back: the client's own data object, passed as the sink,
// is queried for IDataObject by the server, which then calls its SetData
// while the client's own SetData is still under way.
TEST_F(DataExchange, ASinkThatIsADataObjectIsCalledBackThroughSetData) {
  std::mutex mutex;
  std::vector<std::string> heard;
  // The hook records every text this own object's SetData receives; passing true makes it answer a
  // query for IAdviseSink.
  auto* own = new TextDataObject(
      [&](const std::string& text) {
        std::lock_guard lock(mutex);
        heard.push_back(text);
      },
      nullptr, true);
  IAdviseSink* asSink = nullptr;
  ASSERT_EQ(own->QueryInterface(IID_IAdviseSink, reinterpret_cast<void**>(&asSink)), S_OK);
  DWORD connection = 0;
  ASSERT_EQ(text_->DAdvise(&format_, 0, asSink, &connection), S_OK);
  // The server keeps its own reference from DAdvise, so the test's query reference can go.
  asSink->Release();

  STGMEDIUM sent = TextMedium("back");
  ASSERT_EQ(text_->SetData(&format_, &sent, TRUE), S_OK);
  {
    std::lock_guard lock(mutex);
    // The list is checked with no wait: the server's call back into own->SetData has finished
    // before the client's SetData returns.
    EXPECT_EQ(heard, std::vector<std::string>{"changed:back"});
  }
  STGMEDIUM kept{};
  ASSERT_EQ(own->GetData(&format_, &kept), S_OK);
  // own stored "changed:back", so its GetData answers "echo:" followed by that text.
  EXPECT_EQ(BlockText(kept.hGlobal), "echo:changed:back");
  ReleaseStgMedium(&kept);

  EXPECT_EQ(text_->DUnadvise(connection), S_OK);
  own->Release();
}

TEST_F(DataExchange, QueriesAnswerTheProxyOrAskTheObject) {
  IUnknown* unknown = nullptr;
  ASSERT_EQ(text_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  // A query for IUnknown on the proxy returns the same pointer, keeping the object's identity.
  EXPECT_EQ(unknown, static_cast<IUnknown*>(text_));
  unknown->Release();
  // The out pointer starts non-null so the test can see that E_NOINTERFACE clears it.
  void* factory = reinterpret_cast<void*>(1);
  EXPECT_EQ(text_->QueryInterface(IID_IClassFactory, &factory), E_NOINTERFACE);
  EXPECT_EQ(factory, nullptr);
}

TEST_F(DataExchange, AProxyTakesABlanketAnObjectOfThisProcessHasNone) {
  EXPECT_EQ(CoSetProxyBlanket(text_, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CONNECT,
                              RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE),
            S_OK);
  auto* local = new RecordingSink;
  // RecordingSink is an object of this process with no proxy in front of it, so the blanket is
  // refused.
  EXPECT_EQ(CoSetProxyBlanket(local, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CONNECT,
                              RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE),
            E_NOINTERFACE);
  local->Release();
}

}  // namespace
}  // namespace vhtest::com
