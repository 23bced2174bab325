// The service's data object, one per client (a session), and its class
// factory. SetData takes the client's blocks through the handshake;
// GetData gives back the held block for the client's read-back; DAdvise
// takes the client's own data object as the sink the notices go to.
#pragma once

#include <atomic>
#include <memory>

#include "data_blocks.h"
#include "service.h"

namespace vh::service {

class ServiceDataObject final : public IDataObject {
 public:
  explicit ServiceDataObject(Service& service);
  virtual ~ServiceDataObject();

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
  Service& service_;
  std::shared_ptr<Session> session_ = std::make_shared<Session>();
  BlockReceiver receiver_;
  std::atomic<ULONG> references_{1};
};

class ServiceClassFactory final : public IClassFactory {
 public:
  explicit ServiceClassFactory(Service& service) : service_(service) {}
  virtual ~ServiceClassFactory() = default;

  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override;
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  Service& service_;
};

}  // namespace vh::service
