// The connection to the service: activate its data object, lend it ours as
// the sink of its notices, announce this program and wait for the ready
// notice; at the end announce the disconnect and let both objects go.
#include <cstring>

#include "DataBlock.h"
#include "DataIo.h"
#include "ServiceCommands.h"
#include "Varnholt.h"
#include "VarnholtTexts.h"

namespace {

constexpr DWORD kComputerNameChars = 260;
constexpr DWORD kReadyPollMs = 500;
constexpr int kReadyPolls = 100;

// The service's data object takes ours as its advise sink.
BOOL AdviseService() {
  IAdviseSink* pSink = nullptr;
  if (FAILED(pOwnDataObject->QueryInterface(IID_IAdviseSink, reinterpret_cast<void**>(&pSink)))) return FALSE;
  FORMATETC format = {CF_TEXT, nullptr, 0, 0, TYMED_FILE};
  DWORD dwConnection = 0;
  HRESULT hr = pVhService->DAdvise(&format, 0, pSink, &dwConnection);
  pSink->Release();
  return hr == S_OK;
}

}  // namespace

BOOL ConnectToVhService(BYTE* pConnectPayload) {
  lJobState = JOB_CONNECTING;
  bReady = FALSE;
  ShowVHText(IDS_CONNECTING, TEXT_AS_IS);
  WCHAR computerName[kComputerNameChars] = {};
  DWORD cchName = kComputerNameChars;
  if (!GetComputerNameW(computerName, &cchName)) {
    DebugTrace("ConnectToVhService::GetComputerName - FAILED\n");
    return FALSE;
  }
  LPOLESTR pwszClass = nullptr;
  if (FAILED(StringFromCLSID(CLSID_VarnholtDataObject, &pwszClass))) {
    DebugTrace("ConnectToVhService::StringFromCLSID - FAILED\n");
    return FALSE;
  }
  std::memset(pConnectPayload, 0, CONNECT_PAYLOAD_BYTES);
  std::memcpy(pConnectPayload + CONNECT_CLASS_OFFSET, pwszClass,
              (std::char_traits<char16_t>::length(pwszClass) + 1) * sizeof(WCHAR));
  std::memcpy(pConnectPayload + CONNECT_COMPUTER_OFFSET, computerName, (cchName + 1) * sizeof(WCHAR));
  CoTaskMemFree(pwszClass);

  if (!InitializeDataIoClient(CLSID_VarnholtService, nullptr, &pVhService)) {
    DebugTrace("ConnectToVhService::InitializeDataIoClient - FAILED\n");
    return FALSE;
  }
  if (!InitializeDataIoClientOwn(CLSID_VarnholtDataObject, &pOwnDataObject) || !AdviseService()) {
    if (pOwnDataObject != nullptr) pOwnDataObject->Release();
    pOwnDataObject = nullptr;
    DebugTrace("ConnectToVhService::InitializeDataIoClient - FAILED\n");
    return FALSE;
  }
  if (!DataIoClientSetData(CMD_CONNECT, pConnectPayload, CONNECT_PAYLOAD_BYTES, pVhService, ACK_MODE_HOLD)) {
    DebugTrace("ConnectToVhService::DataIoClientSetData - FAILED\n");
    return FALSE;
  }
  for (int i = 0; i < kReadyPolls && !bReady; ++i) Sleep(kReadyPollMs);
  // A Ctrl+C after the ready notice may have ended the run already.
  LONG lConnecting = JOB_CONNECTING;
  lJobState.compare_exchange_strong(lConnecting, bReady ? JOB_CONNECTED : JOB_FINISHED);
  return bReady;
}

void DisconnectFromVhService(const BYTE* pConnectPayload) {
  if (pVhService != nullptr) {
    DataIoClientSetData(CMD_DISCONNECT_BEGIN, pConnectPayload, CONNECT_PAYLOAD_BYTES, pVhService, ACK_MODE_HOLD);
    DataIoClientSetData(CMD_DISCONNECT, pConnectPayload, CONNECT_PAYLOAD_BYTES, pVhService, ACK_MODE_HOLD);
    pVhService->Release();
    pVhService = nullptr;
  }
  if (pOwnDataObject != nullptr) pOwnDataObject->Release();
  pOwnDataObject = nullptr;
}
