/*
 * Implements the text data object, its class factory and the recording sink, with helpers that
 * move text in and out of movable global blocks. A block holds exactly the text's bytes with no
 * terminator, so BlockText reads back GlobalSize bytes. SetData stores the text under the mutex
 * and takes a referenced copy of the sink list. It then notifies each sink after releasing the
 * lock, so no sink call runs while mutex_ is held. The factory gives each new object its own hook
 * and counter and hands out the requested interface.
 */
#include "text_data_object.h"

#include <chrono>
#include <cstring>

namespace vhtest::com {

FORMATETC TextFormat() { return {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

HGLOBAL TextBlock(const std::string& text) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size());
  // Empty text skips the copy, and a null block from a failed allocation is returned as it is.
  if (block != nullptr && !text.empty()) {
    std::memcpy(GlobalLock(block), text.data(), text.size());
    GlobalUnlock(block);
  }
  return block;
}

std::string BlockText(HGLOBAL block) {
  const auto* data = static_cast<const char*>(GlobalLock(block));
  // A null lock, from a null or freed block, yields an empty string.
  if (data == nullptr) return {};
  std::string text(data, GlobalSize(block));
  GlobalUnlock(block);
  return text;
}

STGMEDIUM TextMedium(const std::string& text) {
  STGMEDIUM medium{};
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = TextBlock(text);
  return medium;
}

TextDataObject::TextDataObject(CommandHook hook, ObjectCount* live, bool sinkItself)
    : hook_(std::move(hook)), live_(live), sinkItself_(sinkItself) {
  // The counter is optional; with null nothing is counted.
  if (live_ != nullptr) live_->Up();
}

TextDataObject::~TextDataObject() {
  // This gives back the reference each sink took in DAdvise and that DUnadvise never released.
  for (auto& [connection, sink] : sinks_) sink->Release();
  if (live_ != nullptr) live_->Down();
}

HRESULT TextDataObject::QueryInterface(REFIID riid, void** out) {
  // A null out pointer is refused before any reference is added.
  if (out == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDataObject || (sinkItself_ && riid == IID_IAdviseSink)) {
    AddRef();
    *out = static_cast<IDataObject*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG TextDataObject::Release() {
  ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT TextDataObject::QueryGetData(FORMATETC* format) {
  if (format == nullptr || format->cfFormat != CF_TEXT || format->dwAspect != DVASPECT_CONTENT) return DV_E_FORMATETC;
  // tymed is a bit mask, so TYMED_HGLOBAL|TYMED_FILE passes, while TYMED_FILE alone gives
  // DV_E_TYMED.
  return format->tymed & TYMED_HGLOBAL ? S_OK : DV_E_TYMED;
}

HRESULT TextDataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
  HRESULT hr = QueryGetData(format);
  if (FAILED(hr)) return hr;
  std::lock_guard lock(mutex_);
  *medium = TextMedium("echo:" + text_);
  return medium->hGlobal != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT TextDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
  *out = TextFormat();
  return DATA_S_SAMEFORMATETC;
}

HRESULT TextDataObject::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) {
  HRESULT hr = QueryGetData(format);
  if (FAILED(hr)) return hr;
  // The text is read before the release, because the release frees the block.
  std::string text = BlockText(medium->hGlobal);
  if (release) ReleaseStgMedium(medium);
  // The hook sees the text before it is stored or any sink hears of it.
  if (hook_) hook_(text);
  std::vector<IAdviseSink*> sinks;
  {
    std::lock_guard lock(mutex_);
    text_ = text;
    for (auto& [connection, sink] : sinks_) {
      // Each sink gets its own reference so a concurrent DUnadvise cannot free it during the
      // callback made outside the lock.
      sink->AddRef();
      sinks.push_back(sink);
    }
  }
  for (IAdviseSink* sink : sinks) {
    FORMATETC changedFormat = TextFormat();
    STGMEDIUM changed = TextMedium("changed:" + text);
    IDataObject* data = nullptr;
    if (SUCCEEDED(sink->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data)))) {
      // SetData with release TRUE hands the block over; a failed call leaves it here, so it is
      // freed here.
      if (FAILED(data->SetData(&changedFormat, &changed, TRUE))) ReleaseStgMedium(&changed);
      data->Release();
    } else {
      sink->OnDataChange(&changedFormat, &changed);
      // OnDataChange does not take the medium, so it is freed after the call.
      ReleaseStgMedium(&changed);
    }
    sink->Release();
  }
  return S_OK;
}

HRESULT TextDataObject::EnumFormatEtc(DWORD, IEnumFORMATETC** out) {
  *out = nullptr;
  return E_NOTIMPL;
}

HRESULT TextDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink* sink, DWORD* connection) {
  sink->AddRef();
  std::lock_guard lock(mutex_);
  *connection = nextConnection_++;
  sinks_[*connection] = sink;
  return S_OK;
}

HRESULT TextDataObject::DUnadvise(DWORD connection) {
  IAdviseSink* sink = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto it = sinks_.find(connection);
    // Unknown or already removed connections take this path.
    if (it == sinks_.end()) return MakeFailure(0x80040004u);  // OLE_E_NOCONNECTION
    sink = it->second;
    sinks_.erase(it);
  }
  // The reference is dropped outside the lock.
  sink->Release();
  return S_OK;
}

HRESULT TextDataObject::EnumDAdvise(IEnumSTATDATA** out) {
  *out = nullptr;
  return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT TextClassFactory::QueryInterface(REFIID riid, void** out) {
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    AddRef();
    *out = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT TextClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** out) {
  *out = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  auto* object = new TextDataObject(hook_, live_);
  // QueryInterface adds a reference and the Release drops the initial one. On success the caller
  // holds the only reference; on failure the object is deleted.
  HRESULT hr = object->QueryInterface(riid, out);
  object->Release();
  return hr;
}

HRESULT RecordingSink::QueryInterface(REFIID riid, void** out) {
  if (riid == IID_IUnknown || riid == IID_IAdviseSink) {
    AddRef();
    *out = static_cast<IAdviseSink*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

void RecordingSink::OnDataChange(FORMATETC*, STGMEDIUM* medium) {
  std::string text = BlockText(medium->hGlobal);
  std::lock_guard lock(mutex_);
  changes_.push_back({text, std::this_thread::get_id()});
  // notify_all wakes every WaitFor so each can recheck its count.
  changed_.notify_all();
}

std::vector<RecordingSink::Change> RecordingSink::WaitFor(std::size_t count) {
  std::unique_lock lock(mutex_);
  // A bound only so that a fault ends the test instead of hanging it.
  changed_.wait_for(lock, std::chrono::minutes(1), [&] { return changes_.size() >= count; });
  // On timeout this returns what has come, which may be fewer than count; callers check the size.
  return changes_;
}

}  // namespace vhtest::com
