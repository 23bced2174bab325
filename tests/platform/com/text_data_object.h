// The objects the COM tests exchange: a data object that holds one text in
// global memory, its class factory, and a sink that records what it hears.
// The test server program serves the data object's class to the tests'
// processes; the tests also use them inside their own process.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "com/objbase.h"

namespace vhtest::com {

// The class the test server registers.
inline constexpr CLSID kTextClass = {0x6B1D7A0E, 0x3C2F, 0x4F51, {0x9A, 0x7E, 0x0D, 0x5C, 0x2B, 0x8E, 0x4F, 0x10}};

// The format every transfer uses: text in global memory, its content.
FORMATETC TextFormat();
// A movable block holding the text; the text of a block.
HGLOBAL TextBlock(const std::string& text);
std::string BlockText(HGLOBAL block);
STGMEDIUM TextMedium(const std::string& text);

// Counts the data objects alive; the hook runs when the last one goes.
class ObjectCount {
 public:
  explicit ObjectCount(std::function<void()> onNone = {}) : onNone_(std::move(onNone)) {}
  void Up() { ++live_; }
  void Down() {
    if (--live_ == 0 && onNone_) onNone_();
  }
  int live() const { return live_; }

 private:
  std::function<void()> onNone_;
  std::atomic<int> live_{0};
};

// SetData keeps the text (the command hook sees it first); GetData answers
// "echo:" and the text; each sink registered with DAdvise hears
// "changed:" and the text on every SetData: through SetData when the sink
// is also a data object (as the product's service talks back), otherwise
// through OnDataChange.
class TextDataObject final : public IDataObject {
 public:
  using CommandHook = std::function<void(const std::string& text)>;
  // sinkItself: like the product's own data object, it answers a query for
  // IAdviseSink with itself.
  TextDataObject(CommandHook hook, ObjectCount* live, bool sinkItself = false);
  virtual ~TextDataObject();

  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override;

  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* format) override;
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override;
  HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC** out) override;
  HRESULT DAdvise(FORMATETC* format, DWORD advf, IAdviseSink* sink, DWORD* connection) override;
  HRESULT DUnadvise(DWORD connection) override;
  HRESULT EnumDAdvise(IEnumSTATDATA** out) override;

 private:
  CommandHook hook_;
  ObjectCount* live_;
  bool sinkItself_;
  std::atomic<ULONG> references_{1};
  std::mutex mutex_;
  std::string text_;
  std::map<DWORD, IAdviseSink*> sinks_;
  DWORD nextConnection_ = 1;
};

class TextClassFactory final : public IClassFactory {
 public:
  TextClassFactory(TextDataObject::CommandHook hook, ObjectCount* live) : hook_(std::move(hook)), live_(live) {}
  virtual ~TextClassFactory() = default;

  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override { return --references_; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override;
  HRESULT LockServer(BOOL) override { return S_OK; }

  ULONG references() const { return references_; }

 private:
  TextDataObject::CommandHook hook_;
  ObjectCount* live_;
  std::atomic<ULONG> references_{1};
};

// A sink that records each OnDataChange: the text and the thread it came on.
// Made with new: another process may hold it longer than a test's scope.
class RecordingSink final : public IAdviseSink {
 public:
  virtual ~RecordingSink() = default;

  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  void OnDataChange(FORMATETC* format, STGMEDIUM* medium) override;
  void OnViewChange(DWORD, LONG) override {}
  void OnRename(IMoniker*) override {}
  void OnSave() override {}
  void OnClose() override {}

  struct Change {
    std::string text;
    std::thread::id thread;
  };
  // Waits until count changes have come; what came.
  std::vector<Change> WaitFor(std::size_t count);

 private:
  std::atomic<ULONG> references_{1};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Change> changes_;
};

}  // namespace vhtest::com
