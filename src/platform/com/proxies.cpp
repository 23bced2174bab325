/*
 * Implements the calling side of remote interfaces. A Proxy template joins an interface with
 * ProxyBase, which owns the connection, the remote object number, the interface id and a local
 * reference count. Each method writes its arguments, sends them with Invoke (which waits for the
 * answer) or Notify (one-way), and reads any outputs from the answer. When the local count reaches
 * zero, the remote reference is given back and the proxy deletes itself. MakeProxy picks the proxy
 * class by interface id.
 */
#include "com/proxies.h"

#include "com/apartment.h"
#include "com/interface_marshal.h"
#include "com/interface_methods.h"
#include "com/media_wire.h"
#include "com/objidl.h"

namespace vh::com {
namespace {

// The IUnknown part every proxy shares.
template <class Interface>
class Proxy : public Interface, public ProxyBase {
 public:
  Proxy(std::shared_ptr<Connection> connection, std::uint64_t objectId, REFIID iid)
      : ProxyBase(std::move(connection), objectId, iid) {}

  // With this proxy passed as self, a local hit AddRefs this same object and hands out its
  // pointer.
  HRESULT QueryInterface(REFIID riid, void** out) override { return Query(this, riid, out); }
  ULONG AddRef() override { return AddProxyReference(); }
  ULONG Release() override {
    ULONG left = DropProxyReference();
    // DropProxyReference has already sent the release by the time the count is 0, so the proxy can
    // delete itself.
    if (left == 0) delete this;
    return left;
  }
};

// Reads an interface out of an answer.
HRESULT Unmarshal(const std::vector<std::uint8_t>& outs, const std::shared_ptr<Connection>& carrier, REFIID iid,
                  void** out) {
  // Interfaces in answers are read against the calling thread's runtime, which may need to open
  // connections to other endpoints.
  auto runtime = CurrentRuntime();
  if (!runtime) return CO_E_NOTINITIALIZED;
  WireReader r(outs);
  return UnmarshalInterface(*runtime, r, carrier, iid, out);
}

class UnknownProxy final : public Proxy<IUnknown> {
 public:
  using Proxy::Proxy;
};

class DataObjectProxy final : public Proxy<IDataObject> {
 public:
  using Proxy::Proxy;

  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (format == nullptr || medium == nullptr) return E_INVALIDARG;
    WireWriter w;
    WriteFormat(w, format);
    std::vector<std::uint8_t> outs;
    HRESULT hr = Invoke(method::kGetData, w, outs);
    if (FAILED(hr)) return hr;
    WireReader r(outs);
    HRESULT read = ReadMedium(r, *medium);
    // A failed read of the medium wins over the call's success; otherwise the remote success
    // status is passed through unchanged.
    return FAILED(read) ? read : hr;
  }
  // The medium the caller supplies is not carried to the other process.
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* format) override {
    WireWriter w;
    WriteFormat(w, format);
    std::vector<std::uint8_t> outs;
    return Invoke(method::kQueryGetData, w, outs);
  }
  // The canonical format comes back without a target device.
  HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override {
    // in may be null; WriteFormat sends it as absent.
    if (out == nullptr) return E_INVALIDARG;
    WireWriter w;
    WriteFormat(w, in);
    std::vector<std::uint8_t> outs;
    HRESULT hr = Invoke(method::kGetCanonicalFormatEtc, w, outs);
    if (FAILED(hr)) return hr;
    WireReader r(outs);
    ReceivedFormat canonical;
    canonical.Read(r);
    // out is left untouched when the answer holds no format.
    if (canonical.get() != nullptr) {
      *out = *canonical.get();
      out->ptd = nullptr;
    }
    return hr;
  }
  HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override {
    if (format == nullptr || medium == nullptr) return E_INVALIDARG;
    WireWriter w;
    WriteFormat(w, format);
    HRESULT written = WriteMedium(w, *medium);
    if (FAILED(written)) return written;
    w.U8(release ? 1 : 0);
    std::vector<std::uint8_t> outs;
    HRESULT hr = Invoke(method::kSetData, w, outs);
    // The callee took its own copy; the caller's medium was given away.
    if (SUCCEEDED(hr) && release) ReleaseStgMedium(medium);
    return hr;
  }
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    WireWriter w;
    w.U32(direction);
    std::vector<std::uint8_t> outs;
    return Invoke(method::kEnumFormatEtc, w, outs);
  }
  HRESULT DAdvise(FORMATETC* format, DWORD advf, IAdviseSink* sink, DWORD* connectionId) override {
    if (format == nullptr || sink == nullptr || connectionId == nullptr) return E_INVALIDARG;
    auto runtime = CurrentRuntime();
    if (!runtime) return CO_E_NOTINITIALIZED;
    WireWriter w;
    WriteFormat(w, format);
    w.U32(advf);
    // The sink is lent on this proxy's own connection, so its reference is counted against that
    // connection and its notifications arrive over it.
    HRESULT marshalled = MarshalInterface(*runtime, w, sink, IID_IAdviseSink, connection());
    if (FAILED(marshalled)) return marshalled;
    std::vector<std::uint8_t> outs;
    HRESULT hr = Invoke(method::kDAdvise, w, outs);
    // The connection number is read only after a success; on failure the caller gets 0.
    WireReader r(outs);
    *connectionId = SUCCEEDED(hr) ? r.U32() : 0;
    return hr;
  }
  HRESULT DUnadvise(DWORD connectionId) override {
    WireWriter w;
    w.U32(connectionId);
    std::vector<std::uint8_t> outs;
    return Invoke(method::kDUnadvise, w, outs);
  }
  HRESULT EnumDAdvise(IEnumSTATDATA** out) override {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    std::vector<std::uint8_t> outs;
    return Invoke(method::kEnumDAdvise, WireWriter(), outs);
  }
};

// Notifications are sent without waiting, as the real system's sink calls
// are asynchronous. Monikers do not cross processes: OnRename is not sent.
class AdviseSinkProxy final : public Proxy<IAdviseSink> {
 public:
  using Proxy::Proxy;

  void OnDataChange(FORMATETC* format, STGMEDIUM* medium) override {
    // A notification whose medium cannot be written, meaning any kind but TYMED_NULL or
    // TYMED_HGLOBAL, is dropped without notice.
    if (medium == nullptr) return;
    WireWriter w;
    WriteFormat(w, format);
    if (SUCCEEDED(WriteMedium(w, *medium))) Notify(method::kOnDataChange, w);
  }
  void OnViewChange(DWORD aspect, LONG index) override {
    WireWriter w;
    w.U32(aspect);
    w.I32(index);
    Notify(method::kOnViewChange, w);
  }
  void OnRename(IMoniker*) override {}
  void OnSave() override { Notify(method::kOnSave, WireWriter()); }
  void OnClose() override { Notify(method::kOnClose, WireWriter()); }
};

}  // namespace

ULONG ProxyBase::DropProxyReference() {
  // references_ starts at 1 for the pointer MakeProxy hands out; the decrement is atomic, so only
  // one caller sees 0 and sends the release.
  ULONG left = --references_;
  if (left == 0) connection_->SendRelease(objectId_);
  return left;
}

HRESULT ProxyBase::Query(IUnknown* self, REFIID riid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // The proxy's own interface and IUnknown are answered without a round trip; any other id costs a
  // remote QueryInterface.
  if (riid == IID_IUnknown || riid == iid_) {
    self->AddRef();
    *out = self;
    return S_OK;
  }
  WireWriter w;
  w.Guid(riid);
  std::vector<std::uint8_t> outs;
  HRESULT hr = Invoke(method::kQueryInterface, w, outs);
  // The answer holds a marshalled reference read against riid, so a reply for another interface is
  // given back as E_NOINTERFACE.
  return FAILED(hr) ? hr : Unmarshal(outs, connection_, riid, out);
}

HRESULT ProxyBase::Invoke(std::uint32_t method, const WireWriter& arguments, std::vector<std::uint8_t>& outs) {
  return connection_->Call(objectId_, method, arguments.bytes(), outs);
}

void ProxyBase::Notify(std::uint32_t method, const WireWriter& arguments) {
  connection_->Post(objectId_, method, arguments.bytes());
}

// dynamic_cast to ProxyBase recognises a proxy through whichever interface pointer it is handed,
// since every proxy derives from both.
bool IsProxy(IUnknown* object) { return dynamic_cast<ProxyBase*>(object) != nullptr; }

HRESULT MakeProxy(std::shared_ptr<Connection> connection, std::uint64_t objectId, REFIID iid, void** out) {
  // The new proxy takes over the one remote reference the caller received; its local count starts
  // at 1.
  if (iid == IID_IUnknown) {
    *out = static_cast<IUnknown*>(new UnknownProxy(std::move(connection), objectId, iid));
  } else if (iid == IID_IDataObject) {
    *out = static_cast<IDataObject*>(new DataObjectProxy(std::move(connection), objectId, iid));
  } else if (iid == IID_IAdviseSink) {
    *out = static_cast<IAdviseSink*>(new AdviseSinkProxy(std::move(connection), objectId, iid));
  } else {
    // connection is not moved from on this path, so it can still send the release.
    connection->SendRelease(objectId);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  return S_OK;
}

}  // namespace vh::com
