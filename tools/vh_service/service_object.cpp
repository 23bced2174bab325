/*
 * Gives each client a COM data object that counts as one session. The constructor reports a new
 * session and the destructor posts its end. SetData decodes each block and passes it through the
 * BlockReceiver, and whatever Receive releases goes to Service::Deliver. GetData answers the
 * sender's read-back with a copy of the held block, and DAdvise stores the client's data object as
 * the session's sink. The class factory has a fixed reference count and makes one new object per
 * CreateInstance.
 */
#include "service_object.h"

namespace vh::service {
namespace {

// Data blocks travel only as CF_TEXT content in global memory.
bool IsBlockFormat(const FORMATETC* format) {
  return format != nullptr && format->cfFormat == CF_TEXT && format->dwAspect == DVASPECT_CONTENT &&
         (format->tymed & TYMED_HGLOBAL) != 0;
}

}  // namespace

ServiceDataObject::ServiceDataObject(Service& service) : service_(service) { service_.SessionBegins(); }

ServiceDataObject::~ServiceDataObject() { service_.SessionEnds(session_); }

HRESULT ServiceDataObject::QueryInterface(REFIID riid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDataObject) {
    AddRef();
    *out = static_cast<IDataObject*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// Deleting at zero runs the destructor, which posts SessionEnds with this object's session.
ULONG ServiceDataObject::Release() {
  ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT ServiceDataObject::QueryGetData(FORMATETC* format) {
  if (format == nullptr || format->cfFormat != CF_TEXT || format->dwAspect != DVASPECT_CONTENT) return DV_E_FORMATETC;
  return format->tymed & TYMED_HGLOBAL ? S_OK : DV_E_TYMED;
}

// The handle comes from Held as a fresh copy, so the caller releases it. E_FAIL means no block is
// held.
HRESULT ServiceDataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (!IsBlockFormat(format) || medium == nullptr) return DV_E_FORMATETC;
  HGLOBAL held = receiver_.Held();
  if (held == nullptr) return E_FAIL;
  *medium = {};
  medium->tymed = TYMED_HGLOBAL;
  medium->hGlobal = held;
  return S_OK;
}

HRESULT ServiceDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
  *out = DataBlockFormat();
  return DATA_S_SAMEFORMATETC;
}

HRESULT ServiceDataObject::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) {
  if (!IsBlockFormat(format) || medium == nullptr || medium->tymed != TYMED_HGLOBAL || medium->hGlobal == nullptr) {
    return E_FAIL;
  }
  std::optional<Block> block = ReadBlock(medium->hGlobal);
  // ReadBlock has already copied the block, so the medium can be freed before it is acted on.
  if (release) ReleaseStgMedium(medium);
  if (!block) return E_FAIL;
  HRESULT status = S_OK;
  // The status from Receive is returned to the sender together with the delivery.
  if (auto deliver = receiver_.Receive(*block, status)) service_.Deliver(session_, std::move(*deliver));
  return status;
}

HRESULT ServiceDataObject::EnumFormatEtc(DWORD, IEnumFORMATETC** out) {
  *out = nullptr;
  return E_NOTIMPL;
}

// The advise sink must also be a data object. The session takes its own reference in SetSink, so
// the local one is dropped, and the connection number is always 1.
HRESULT ServiceDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink* sink, DWORD* connection) {
  if (sink == nullptr || connection == nullptr) return E_INVALIDARG;
  IDataObject* client = nullptr;
  if (FAILED(sink->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&client)))) return E_INVALIDARG;
  session_->SetSink(client);
  client->Release();
  *connection = 1;
  return S_OK;
}

// Any connection number ends the advise by releasing the session's sink.
HRESULT ServiceDataObject::DUnadvise(DWORD) {
  session_->Release();
  return S_OK;
}

HRESULT ServiceDataObject::EnumDAdvise(IEnumSTATDATA** out) {
  *out = nullptr;
  return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT ServiceClassFactory::QueryInterface(REFIID riid, void** out) {
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *out = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// The new object starts with one reference, and a successful QueryInterface adds one for the
// caller. Release then drops the first, so a failed query deletes the object, and its destructor
// balances SessionBegins.
HRESULT ServiceClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** out) {
  *out = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  auto* object = new ServiceDataObject(service_);
  HRESULT hr = object->QueryInterface(riid, out);
  object->Release();
  return hr;
}

}  // namespace vh::service
