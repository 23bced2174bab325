// Sending blocks to a peer and reading them back, activating a peer's
// object, and registering this program's class.
#include "DataIo.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "BrkClassFactory.h"
#include "ComFailureReport.h"
#include "DataBlock.h"
#include "DataIoSettings.h"
#include "ServiceCommands.h"

namespace {

DataIoSettings gSettings;
// Made once in InitializeDataIoFor and stamped into every block this program sends.
GUID gClientId = GUID_NULL;
CLSID gPeerClass = GUID_NULL;
DWORD dwClassCookie = 0;
// gSequence numbers each block that is not an answer; gLastSequence keeps the latest number, so an
// acknowledge or refuse carries the number of the block it answers.
std::atomic<DWORD> gSequence{0};
std::atomic<DWORD> gLastSequence{0};

COAUTHINFO ConnectAuthInfo() {
  return COAUTHINFO{RPC_C_AUTHN_WINNT,           RPC_C_AUTHZ_NONE, nullptr,  RPC_C_AUTHN_LEVEL_CONNECT,
                    RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,          EOAC_NONE};
}

BOOL ActivateDataObject(REFCLSID rclsid, LPCWSTR pwszMachine, IDataObject** ppPeer, BOOL bSetBlanket) {
  // Refusing an already set pointer keeps an existing reference from being overwritten.
  if (*ppPeer != nullptr) return FALSE;
  COAUTHINFO auth = ConnectAuthInfo();
  // A null or empty machine name leaves the server name null, so COM activates on this machine.
  const BOOL bNamed = pwszMachine != nullptr && *pwszMachine != u'\0';
  COSERVERINFO server = {0, bNamed ? const_cast<LPWSTR>(pwszMachine) : nullptr, &auth, 0};
  MULTI_QI qi = {&IID_IDataObject, nullptr, S_OK};
  HRESULT hr = CoCreateInstanceEx(rclsid, nullptr, CLSCTX_SERVER, &server, 1, &qi);
  // The call can succeed while the single requested interface fails; that interface's own status
  // then counts.
  if (SUCCEEDED(hr) && FAILED(qi.hr)) hr = qi.hr;
  if (FAILED(hr)) {
    ReportComFailure(u"CoCreateInstanceEx", hr, rclsid);
    return FALSE;
  }
  if (bSetBlanket) {
    hr = CoSetProxyBlanket(qi.pItf, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CONNECT,
                           RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    // A failed blanket is reported, but the object is still handed out and TRUE returned.
    if (FAILED(hr)) ReportComFailure(u"CoSetProxyBlanket", hr, rclsid);
  }
  *ppPeer = static_cast<IDataObject*>(qi.pItf);
  return TRUE;
}

// The payload the peer holds equals what was sent.
BOOL HeldPayloadMatches(HGLOBAL hCopy, const void* pPayload, DWORD dwLength) {
  // A block too short to hold the payload just sent counts as a mismatch.
  if (GlobalSize(hCopy) < sizeof(DATA_BLOCK_HEADER) + SIZE_T{dwLength}) return FALSE;
  const auto* pBytes = static_cast<const BYTE*>(GlobalLock(hCopy));
  if (pBytes == nullptr) return FALSE;
  BOOL bEqual = std::memcmp(pBytes + sizeof(DATA_BLOCK_HEADER), pPayload, dwLength) == 0;
  GlobalUnlock(hCopy);
  return bEqual;
}

}  // namespace

BOOL InitializeDataIo() {
  return InitializeDataIoFor(CLSID_VarnholtDataObject, &VarnholtClassFactory(), CLSID_VarnholtService);
}

BOOL InitializeDataIoFor(REFCLSID servedClass, IClassFactory* pFactory, REFCLSID peerClass) {
  // Everything the class's calls read is in place before the class is served.
  gPeerClass = peerClass;
  gSettings = ReadDataIoSettings();
  CoCreateGuid(&gClientId);
  OpenDataObjectsEvent();
  HRESULT hr = CoRegisterClassObject(servedClass, pFactory, CLSCTX_SERVER, REGCLS_MULTIPLEUSE, &dwClassCookie);
  if (FAILED(hr)) {
    ReportComFailure(u"CoRegisterClassObject", hr, servedClass);
    return FALSE;
  }
  return TRUE;
}

void ShutdownDataIo() {
  // Clearing the cookie makes a second shutdown revoke nothing.
  if (dwClassCookie != 0) CoRevokeClassObject(dwClassCookie);
  dwClassCookie = 0;
  CloseDataObjectsEvent();
}

BOOL SetDataMain(DWORD dwCommand, const void* pPayload, DWORD dwLength, IDataObject* pPeer, DWORD dwAckMode) {
  DWORD dwSequence = 0;
  if (dwCommand == CMD_ACKNOWLEDGE || dwCommand == CMD_REFUSE) {
    dwSequence = gLastSequence.load();
  } else {
    // Pre-increment on the atomic gives each concurrent sender its own number, starting at 1.
    dwSequence = ++gSequence;
    gLastSequence.store(dwSequence);
  }
  HGLOBAL hBlock = MakeDataBlock(dwCommand, pPayload, dwLength, gClientId, dwSequence, dwAckMode);
  if (hBlock == nullptr) return FALSE;
  FORMATETC format = DataBlockFormat();
  STGMEDIUM medium = {};
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = hBlock;
  // TRUE hands ownership of the block to the callee when the call succeeds.
  HRESULT hr = pPeer->SetData(&format, &medium, TRUE);
  if (FAILED(hr)) {
    ReportComFailure(u"SetData", hr, gPeerClass);
    // A failed call leaves the block with the sender unless the callee
    // released it, whatever the status.
    if (medium.hGlobal != nullptr) GlobalFree(hBlock);
    return FALSE;
  }
  return TRUE;
}

BOOL DataIoClientSetData(DWORD dwCommand, const void* pPayload, DWORD dwLength, IDataObject* pPeer, DWORD dwAckMode) {
  // With verification off, every block goes once in ACK_MODE_AT_ONCE, whatever mode was asked for.
  if (!gSettings.bVerificationEnable || dwAckMode == ACK_MODE_AT_ONCE) {
    return SetDataMain(dwCommand, pPayload, dwLength, pPeer, ACK_MODE_AT_ONCE);
  }
  BOOL bSent = FALSE;
  // Each failed attempt makes a new block with a new sequence number; with a retry count of 0 no
  // attempt is made and FALSE is returned.
  for (DWORD attempt = 0; attempt < gSettings.dwDataRetryDefault && !bSent; ++attempt) {
    bSent = SetDataMain(dwCommand, pPayload, dwLength, pPeer, dwAckMode);
  }
  if (!bSent) return FALSE;
  // Only a held block with a payload is read back; an empty one, or one in ACK_MODE_NO_HANDSHAKE,
  // ends here.
  if (dwLength == 0 || dwAckMode != ACK_MODE_HOLD) return TRUE;
  HGLOBAL hCopy = DataIoClientGetData(pPeer);
  // If nothing can be read back, the answer stays an acknowledge.
  DWORD dwAnswer = CMD_ACKNOWLEDGE;
  if (hCopy != nullptr) {
    if (!HeldPayloadMatches(hCopy, pPayload, dwLength)) dwAnswer = CMD_REFUSE;
    GlobalFree(hCopy);
  }
  // The answer's result is not checked; once the block itself went through, the send counts as
  // done.
  SetDataMain(dwAnswer, nullptr, 0, pPeer, ACK_MODE_HOLD);
  return TRUE;
}

HGLOBAL DataIoClientGetData(IDataObject* pPeer) {
  FORMATETC format = DataBlockFormat();
  STGMEDIUM medium = {};
  if (FAILED(pPeer->GetData(&format, &medium))) return nullptr;
  // The copy outlives ReleaseStgMedium, which frees the peer's medium; any other medium gives
  // null.
  HGLOBAL hCopy = medium.tymed == TYMED_HGLOBAL && medium.hGlobal != nullptr ? CopyDataBlock(medium.hGlobal) : nullptr;
  ReleaseStgMedium(&medium);
  return hCopy;
}

BOOL InitializeDataIoClient(REFCLSID rclsid, LPCWSTR pwszMachine, IDataObject** ppPeer) {
  return ActivateDataObject(rclsid, pwszMachine, ppPeer, TRUE);
}

BOOL InitializeDataIoClientOwn(REFCLSID rclsid, IDataObject** ppOwn) {
  return ActivateDataObject(rclsid, nullptr, ppOwn, FALSE);
}

HANDLE DataObjectsGoneEvent() { return DataObjectsEvent(); }
