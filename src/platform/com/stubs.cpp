/*
 * Unpacks a call that a peer made on an object this process lent, makes the call on the object and
 * packs the out-values into outs, returning the HRESULT for the answer. InvokeStub picks the
 * handler: QueryInterface for any interface, then IDataObject or IAdviseSink by the interface the
 * call came through. Interfaces the object hands out go back through MarshalInterface on the same
 * carrier connection, and an incoming sink is unmarshalled against that carrier too. Each handler
 * reads all of its arguments, checks args.ok() once, and returns kBadStubData when the message ran
 * short.
 */
#include "com/stubs.h"

#include "com/interface_marshal.h"
#include "com/interface_methods.h"
#include "com/media_wire.h"
#include "com/objidl.h"

namespace vh::com {
namespace {

// The status for arguments that do not unpack, turned into an HRESULT with the usual Win32
// mapping.
constexpr DWORD RPC_X_BAD_STUB_DATA = 1783;
const HRESULT kBadStubData = HRESULT_FROM_WIN32(RPC_X_BAD_STUB_DATA);

// Packs an interface the object handed out; the stub's own reference goes.
HRESULT Lend(Runtime& runtime, const std::shared_ptr<Connection>& carrier, HRESULT hr, void* itf, REFIID iid,
             WireWriter& outs) {
  // A failed call packs nothing, so the answer carries only its status.
  if (FAILED(hr)) return hr;
  auto* object = static_cast<IUnknown*>(itf);
  HRESULT marshalled = MarshalInterface(runtime, outs, object, iid, carrier);
  if (object != nullptr) object->Release();
  // A packing failure outranks the object's status, so a success code such as S_FALSE reaches the
  // peer only when the interface was packed.
  return FAILED(marshalled) ? marshalled : hr;
}

HRESULT QueryInterfaceStub(Runtime& runtime, const std::shared_ptr<Connection>& carrier, IUnknown* object,
                           WireReader& args, WireWriter& outs) {
  // The IID is read and checked before the object is asked, so a short message never reaches the
  // object.
  IID iid = args.Guid();
  if (!args.ok()) return kBadStubData;
  void* itf = nullptr;
  HRESULT hr = object->QueryInterface(iid, &itf);
  return Lend(runtime, carrier, hr, itf, iid, outs);
}

HRESULT DataObjectStub(Runtime& runtime, const std::shared_ptr<Connection>& carrier, IDataObject* data,
                       std::uint32_t call, WireReader& args, WireWriter& outs) {
  // One ReceivedFormat serves every case that reads a FORMATETC.
  ReceivedFormat format;
  switch (call) {
    case method::kGetData: {
      format.Read(args);
      if (!args.ok()) return kBadStubData;
      STGMEDIUM medium{};
      HRESULT hr = data->GetData(format.get(), &medium);
      // On failure no medium is packed and the peer gets only the status.
      if (FAILED(hr)) return hr;
      HRESULT written = WriteMedium(outs, medium);
      // GetData's caller owns the medium, so after WriteMedium has packed it into outs the stub
      // frees it here.
      ReleaseStgMedium(&medium);
      return FAILED(written) ? written : hr;
    }
    case method::kQueryGetData:
      format.Read(args);
      return args.ok() ? data->QueryGetData(format.get()) : kBadStubData;
    case method::kGetCanonicalFormatEtc: {
      format.Read(args);
      if (!args.ok()) return kBadStubData;
      FORMATETC canonical{};
      HRESULT hr = data->GetCanonicalFormatEtc(format.get(), &canonical);
      // ptd is cleared before packing, so the peer always receives the canonical format without a
      // target device.
      canonical.ptd = nullptr;
      // The format is written even when the call failed, so the answer has the same shape either
      // way.
      WriteFormat(outs, &canonical);
      return hr;
    }
    case method::kSetData: {
      format.Read(args);
      STGMEDIUM medium{};
      HRESULT read = ReadMedium(args, medium);
      // The release flag follows the medium in the message; format, medium and flag are all read
      // before the single ok() check.
      BOOL release = args.U8() != 0;
      if (!args.ok()) {
        // A medium that was partly read is freed before the call is refused.
        ReleaseStgMedium(&medium);
        return kBadStubData;
      }
      if (FAILED(read)) return read;
      HRESULT hr = data->SetData(format.get(), &medium, release);
      // The object owns the medium only after a successful call with release.
      if (FAILED(hr) || !release) ReleaseStgMedium(&medium);
      return hr;
    }
    case method::kEnumFormatEtc: {
      DWORD direction = args.U32();
      if (!args.ok()) return kBadStubData;
      IEnumFORMATETC* enumerator = nullptr;
      HRESULT hr = data->EnumFormatEtc(direction, &enumerator);
      // Enumerators do not cross processes.
      if (enumerator != nullptr) reinterpret_cast<IUnknown*>(enumerator)->Release();
      // A successful enumeration still answers E_NOTIMPL, since nothing is packed for it; a
      // failure keeps its own status.
      return SUCCEEDED(hr) ? E_NOTIMPL : hr;
    }
    case method::kDAdvise: {
      format.Read(args);
      DWORD advf = args.U32();
      void* sink = nullptr;
      // The sink is unmarshalled only when the format and flags read cleanly, against the carrier,
      // so its notifications travel back over the connection this call came on.
      HRESULT unpacked = args.ok() ? UnmarshalInterface(runtime, args, carrier, IID_IAdviseSink, &sink) : kBadStubData;
      if (FAILED(unpacked)) return unpacked;
      DWORD connection = 0;
      auto* adviseSink = static_cast<IAdviseSink*>(sink);
      HRESULT hr = data->DAdvise(format.get(), advf, adviseSink, &connection);
      // By COM rules the object takes its own reference to a sink it keeps, so the unmarshalled
      // reference is dropped after DAdvise.
      if (adviseSink != nullptr) adviseSink->Release();
      // The connection token is packed whatever DAdvise returned; it stays 0 when the object did
      // not set it.
      outs.U32(connection);
      return hr;
    }
    case method::kDUnadvise: {
      DWORD connection = args.U32();
      return args.ok() ? data->DUnadvise(connection) : kBadStubData;
    }
    case method::kEnumDAdvise: {
      IEnumSTATDATA* enumerator = nullptr;
      HRESULT hr = data->EnumDAdvise(&enumerator);
      if (enumerator != nullptr) reinterpret_cast<IUnknown*>(enumerator)->Release();
      return SUCCEEDED(hr) ? E_NOTIMPL : hr;
    }
    default:
      // Method numbers this interface does not know give E_NOTIMPL.
      return E_NOTIMPL;
  }
}

// Sink methods return nothing, so no out-values are packed and every known notification answers
// S_OK once it has run.
HRESULT AdviseSinkStub(IAdviseSink* sink, std::uint32_t call, WireReader& args) {
  switch (call) {
    case method::kOnDataChange: {
      ReceivedFormat format;
      format.Read(args);
      STGMEDIUM medium{};
      HRESULT read = ReadMedium(args, medium);
      // A short message or a medium that would not unpack frees whatever was read, and
      // ReadMedium's own failure takes precedence over kBadStubData.
      if (!args.ok() || FAILED(read)) {
        ReleaseStgMedium(&medium);
        return FAILED(read) ? read : kBadStubData;
      }
      sink->OnDataChange(format.get(), &medium);
      // The sink only borrows the medium for the duration of the call, so the stub frees it
      // afterwards.
      ReleaseStgMedium(&medium);
      return S_OK;
    }
    case method::kOnViewChange: {
      DWORD aspect = args.U32();
      LONG index = args.I32();
      if (!args.ok()) return kBadStubData;
      sink->OnViewChange(aspect, index);
      return S_OK;
    }
    case method::kOnSave:
      sink->OnSave();
      return S_OK;
    case method::kOnClose:
      sink->OnClose();
      return S_OK;
    default:
      return E_NOTIMPL;
  }
}

}  // namespace

HRESULT InvokeStub(Runtime& runtime, const std::shared_ptr<Connection>& carrier, IUnknown* object, REFIID iid,
                   std::uint32_t call, WireReader& arguments, WireWriter& outs) {
  // QueryInterface is matched by method number before the interface is looked at, so it works
  // through any interface an object was lent under.
  if (call == method::kQueryInterface) return QueryInterfaceStub(runtime, carrier, object, arguments, outs);
  // object is cast to the interface that iid names without a QueryInterface, so the caller must
  // pass the pointer that was lent for that iid.
  if (iid == IID_IDataObject) {
    return DataObjectStub(runtime, carrier, static_cast<IDataObject*>(object), call, arguments, outs);
  }
  if (iid == IID_IAdviseSink) return AdviseSinkStub(static_cast<IAdviseSink*>(object), call, arguments);
  // Interfaces that have no stub answer E_NOTIMPL.
  return E_NOTIMPL;
}

}  // namespace vh::com
