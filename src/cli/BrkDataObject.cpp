/*
 * Holds the blocks a peer writes through SetData and counts the data objects alive in the process.
 * SetData copies each block and passes it to Receive. Under m_heldLock, Receive delivers the block
 * at once, holds it, or settles the held block on an acknowledge or refuse. GetData hands out
 * copies of the held block. The constructor and destructor feed CountDataObject, which drives the
 * objects-gone event.
 */
#include "BrkDataObject.h"

#include "DataBlock.h"
#include "DataIo.h"
#include "ServiceCommands.h"

namespace {

// Objects die on COM's threads while the program starts or ends: the count
// and its event change together under a lock.
std::mutex gEventLock;
LONG gObjectCount = 0;
HANDLE hObjectsGone = nullptr;

BOOL IsBlockFormat(const FORMATETC* pFormat) {
  return pFormat != nullptr && pFormat->cfFormat == CF_TEXT && (pFormat->tymed & TYMED_HGLOBAL) != 0 &&
         pFormat->dwAspect == DVASPECT_CONTENT;
}

}  // namespace

void OpenDataObjectsEvent() {
  std::lock_guard lock(gEventLock);
  // The event starts signalled only when no object is alive at open time, so a waiter does not
  // block on objects already gone.
  if (hObjectsGone == nullptr) hObjectsGone = CreateEventW(nullptr, TRUE, gObjectCount == 0, nullptr);
}

void CloseDataObjectsEvent() {
  std::lock_guard lock(gEventLock);
  if (hObjectsGone != nullptr) CloseHandle(hObjectsGone);
  hObjectsGone = nullptr;
}

HANDLE DataObjectsEvent() {
  std::lock_guard lock(gEventLock);
  return hObjectsGone;
}

void CountDataObject(LONG lChange) {
  std::lock_guard lock(gEventLock);
  LONG lBefore = gObjectCount;
  gObjectCount = lBefore + lChange;
  if (hObjectsGone == nullptr) return;
  // A change from 0 to 1 resets the event and one from 1 to 0 sets it; a change from 2 to 1 leaves
  // it as it is.
  if (lBefore == 0 && lChange > 0) ResetEvent(hObjectsGone);
  if (lBefore + lChange == 0) SetEvent(hObjectsGone);
}

BrkDataObject::BrkDataObject() { CountDataObject(1); }

BrkDataObject::~BrkDataObject() {
  if (m_hHeld != nullptr) GlobalFree(m_hHeld);
  CountDataObject(-1);
}

HRESULT BrkDataObject::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_INVALIDARG;
  if (riid == IID_IUnknown || riid == IID_IDataObject) {
    *ppvObject = static_cast<IDataObject*>(this);
  } else if (riid == IID_IAdviseSink) {
    *ppvObject = static_cast<IAdviseSink*>(this);
  } else {
    *ppvObject = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG BrkDataObject::AddRef() { return ++m_cRef; }

ULONG BrkDataObject::Release() {
  ULONG cRef = --m_cRef;
  // m_cRef starts at 1 for the creator, and the object deletes itself when the count reaches 0.
  if (cRef == 0) delete this;
  return cRef;
}

HRESULT BrkDataObject::GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) {
  // Any mismatch of format, medium or aspect, or a null medium, gives DV_E_FORMATETC; QueryGetData
  // instead reports a wrong medium as DV_E_TYMED.
  if (!IsBlockFormat(pformatetcIn) || pmedium == nullptr) return DV_E_FORMATETC;
  std::lock_guard lock(m_heldLock);
  if (m_hHeld == nullptr) return E_FAIL;
  // A copy goes out so the held block survives until the sender acknowledges or refuses it. The
  // receiver owns the copy, since pUnkForRelease is null.
  HGLOBAL hCopy = CopyDataBlock(m_hHeld);
  if (hCopy == nullptr) return E_OUTOFMEMORY;
  pmedium->tymed = TYMED_HGLOBAL;
  pmedium->hGlobal = hCopy;
  pmedium->pUnkForRelease = nullptr;
  return S_OK;
}

HRESULT BrkDataObject::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }

HRESULT BrkDataObject::QueryGetData(FORMATETC* pformatetc) {
  if (pformatetc == nullptr || pformatetc->cfFormat != CF_TEXT || pformatetc->dwAspect != DVASPECT_CONTENT) {
    return DV_E_FORMATETC;
  }
  if ((pformatetc->tymed & TYMED_HGLOBAL) == 0) return DV_E_TYMED;
  return S_OK;
}

HRESULT BrkDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) { return DATA_S_SAMEFORMATETC; }

HRESULT BrkDataObject::SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) {
  if (pformatetc == nullptr || pmedium == nullptr || pformatetc->cfFormat != CF_TEXT ||
      pmedium->tymed != TYMED_HGLOBAL || pmedium->hGlobal == nullptr) {
    return E_FAIL;
  }
  // The block is copied before the medium is released, so Receive owns hCurrent whatever fRelease
  // says.
  HGLOBAL hCurrent = CopyDataBlock(pmedium->hGlobal);
  if (fRelease) ReleaseStgMedium(pmedium);
  if (hCurrent == nullptr) return E_FAIL;
  Delivery delivery;
  HRESULT hr = Receive(hCurrent, &delivery);
  // Posting happens after Receive has let go of its lock, and the delivered handle passes on with
  // the console message.
  if (delivery.bDeliver) PostMessageConsole(WM_DATA_BLOCK, delivery.dwCommand, delivery.hBlock);
  return hr;
}

// The handshake: a block to hold replaces any earlier one, an acknowledge
// delivers the held block, a refuse drops it.
HRESULT BrkDataObject::Receive(HGLOBAL hCurrent, Delivery* pDelivery) {
  DATA_BLOCK_HEADER header;
  if (!ReadDataBlockHeader(hCurrent, &header)) {
    GlobalFree(hCurrent);
    return E_FAIL;
  }
  const BOOL bAnswer = header.Command == CMD_ACKNOWLEDGE || header.Command == CMD_REFUSE;
  std::lock_guard lock(m_heldLock);
  // Answers never count as zero-size, so an empty acknowledge or refuse under hold mode still
  // reaches the held-block steps below.
  m_bZeroSize = header.DataLength == 0 && !bAnswer;
  const BOOL bDeliverNow = header.AckMode == ACK_MODE_AT_ONCE || header.AckMode == ACK_MODE_NO_HANDSHAKE ||
                           (header.AckMode == ACK_MODE_HOLD && m_bZeroSize);
  // Example: in hold mode, a data command of 0 bytes is delivered at once, while one of 10 bytes
  // falls through and is held.
  if (bDeliverNow) {
    *pDelivery = {hCurrent, header.Command, TRUE};
    return S_OK;
  }
  if (header.AckMode != ACK_MODE_HOLD) {
    GlobalFree(hCurrent);
    return S_OK;
  }
  if (header.Command == CMD_ACKNOWLEDGE) {
    GlobalFree(hCurrent);
    // An acknowledge with nothing held has nothing to deliver.
    if (m_hHeld != nullptr) *pDelivery = {m_hHeld, m_dwHeldCommand, TRUE};
    m_hHeld = nullptr;
    m_dwHeldCommand = 0;
    return S_OK;
  }
  if (header.Command == CMD_REFUSE) {
    GlobalFree(hCurrent);
    if (m_hHeld != nullptr) GlobalFree(m_hHeld);
    m_hHeld = nullptr;
    m_dwHeldCommand = 0;
    return S_OK;
  }
  // A second block sent before any answer replaces the first, which is freed unanswered.
  if (m_hHeld != nullptr) GlobalFree(m_hHeld);
  m_hHeld = hCurrent;
  m_dwHeldCommand = header.Command;
  return S_OK;
}

HRESULT BrkDataObject::EnumFormatEtc(DWORD, IEnumFORMATETC**) { return E_NOTIMPL; }
HRESULT BrkDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) { return E_NOTIMPL; }
HRESULT BrkDataObject::DUnadvise(DWORD) { return OLE_E_ADVISENOTSUPPORTED; }
HRESULT BrkDataObject::EnumDAdvise(IEnumSTATDATA**) { return OLE_E_ADVISENOTSUPPORTED; }

void BrkDataObject::OnDataChange(FORMATETC*, STGMEDIUM*) {}
void BrkDataObject::OnViewChange(DWORD, LONG) {}
void BrkDataObject::OnRename(IMoniker*) {}
void BrkDataObject::OnSave() {}
void BrkDataObject::OnClose() {}
