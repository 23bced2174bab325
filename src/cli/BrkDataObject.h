// The data object through which a peer hands this program its blocks. A
// block sent for holding is kept until the sender has read it back
// (GetData) and acknowledged it, then delivered to PostMessageConsole; a
// refused block is dropped. Calls arrive on COM's threads, several at once:
// the held block is kept under a lock. Each live object counts in the
// program's object count.
#pragma once

#include <atomic>
#include <mutex>

#include "com/objbase.h"

class BrkDataObject : public IDataObject, public IAdviseSink {
 public:
  BrkDataObject();
  virtual ~BrkDataObject();
  BrkDataObject(const BrkDataObject&) = delete;
  BrkDataObject& operator=(const BrkDataObject&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) override;
  HRESULT GetDataHere(FORMATETC* pformatetc, STGMEDIUM* pmedium) override;
  HRESULT QueryGetData(FORMATETC* pformatetc) override;
  HRESULT GetCanonicalFormatEtc(FORMATETC* pformatectIn, FORMATETC* pformatetcOut) override;
  HRESULT SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) override;
  HRESULT EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) override;
  HRESULT DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink, DWORD* pdwConnection) override;
  HRESULT DUnadvise(DWORD dwConnection) override;
  HRESULT EnumDAdvise(IEnumSTATDATA** ppenumAdvise) override;

  void OnDataChange(FORMATETC* pFormatetc, STGMEDIUM* pStgmed) override;
  void OnViewChange(DWORD dwAspect, LONG lindex) override;
  void OnRename(IMoniker* pmk) override;
  void OnSave() override;
  void OnClose() override;

 private:
  // What a received block leads to: the block and command to deliver, if any.
  struct Delivery {
    HGLOBAL hBlock = nullptr;
    DWORD dwCommand = 0;
    BOOL bDeliver = FALSE;
  };
  HRESULT Receive(HGLOBAL hCurrent, Delivery* pDelivery);

  std::atomic<ULONG> m_cRef{1};
  std::mutex m_heldLock;
  HGLOBAL m_hHeld = nullptr;
  DWORD m_dwHeldCommand = 0;
  BOOL m_bZeroSize = FALSE;
};

// The live data objects of this program: the count and the manual-reset
// event set while it is 0, which exists between Open and Close.
void CountDataObject(LONG lChange);
void OpenDataObjectsEvent();
void CloseDataObjectsEvent();
HANDLE DataObjectsEvent();
