// CoSetProxyBlanket: the settings are checked and accepted for a proxy; the
// machine's local sockets need no further authentication.
#include "com/combase.h"
#include "com/proxies.h"

HRESULT CoSetProxyBlanket(IUnknown* pProxy, DWORD, DWORD, OLECHAR*, DWORD dwAuthnLevel, DWORD dwImpLevel, void*,
                          DWORD) {
  if (pProxy == nullptr) return E_INVALIDARG;
  if (!vh::com::IsProxy(pProxy)) return E_NOINTERFACE;
  if (dwAuthnLevel > RPC_C_AUTHN_LEVEL_PKT_PRIVACY || dwImpLevel > RPC_C_IMP_LEVEL_DELEGATE) return E_INVALIDARG;
  return S_OK;
}
