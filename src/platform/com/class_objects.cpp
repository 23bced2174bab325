// Class registration and activation: CoRegisterClassObject,
// CoRevokeClassObject, CoCreateInstanceEx.
#include <sys/types.h>
#include <unistd.h>

#include "com/apartment.h"
#include "com/combase.h"
#include "machine/process.h"
#include "text/utf.h"
#include "win32/winerror.h"

using vh::com::CurrentRuntime;

namespace {

// Contexts served by another process: a registration with either bit is also published in the
// machine's store, and activation tries the machine only for requests allowing one.
constexpr DWORD kMachineContexts = CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

// Only upper bounds are checked; every lower level passes.
bool ValidAuthentication(DWORD level, DWORD impersonation) {
  return level <= RPC_C_AUTHN_LEVEL_PKT_PRIVACY && impersonation <= RPC_C_IMP_LEVEL_DELEGATE;
}

// No name, an empty one or this computer's name.
bool NamesThisMachine(const COSERVERINFO* info) {
  // A null info, a null name or an empty name counts as this machine; any other name is compared,
  // ignoring case, with the configured computer name.
  if (info == nullptr || info->pwszName == nullptr || info->pwszName[0] == u'\0') return true;
  std::u16string self = vh::Utf8ToUtf16(vh::Process::Current().machine().config().computerName);
  return vh::EqualsNoCase(info->pwszName, self);
}

// The new object's first interface, made by a class registered in this
// process or by a process of the machine.
HRESULT CreateFirst(vh::com::Runtime& runtime, REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out) {
  HRESULT hr = runtime.classes().CreateObject(clsid, context, outer, iid, out);
  // The machine is tried only when no local class matched and the caller allowed a server bit of
  // another process; every other result, success or failure, is returned as is.
  if (hr != REGDB_E_CLASSNOTREG || (context & kMachineContexts) == 0) return hr;
  // Aggregation is refused for an object that lives in another process.
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  return runtime.ActivateOnMachine(clsid, iid, out);
}

void FailAll(DWORD count, MULTI_QI* results, HRESULT hr) {
  for (DWORD i = 0; i < count; ++i) {
    results[i].pItf = nullptr;
    results[i].hr = hr;
  }
}

}  // namespace

HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags, LPDWORD lpdwRegister) {
  auto runtime = CurrentRuntime();
  if (!runtime) return CO_E_NOTINITIALIZED;
  // The context must hold at least one of the CLSCTX_SERVER bits.
  if (pUnk == nullptr || lpdwRegister == nullptr || (dwClsContext & CLSCTX_SERVER) == 0) return E_INVALIDARG;
  // Only the two multiple-use modes are accepted; any other flag value gives E_NOTIMPL.
  if (flags != REGCLS_MULTIPLEUSE && flags != REGCLS_MULTI_SEPARATE) return E_NOTIMPL;
  DWORD cookie = runtime->classes().Add({rclsid, pUnk, dwClsContext});
  // A machine-visible class is published with this process's endpoint and pid; when the store
  // cannot be written, the entry and the reference Add took are undone, and the caller gets access
  // denied with *lpdwRegister untouched.
  if ((dwClsContext & kMachineContexts) != 0 &&
      !runtime->store().Put(rclsid, {runtime->endpoint(), static_cast<long>(::getpid())})) {
    if (auto registration = runtime->classes().Remove(cookie)) registration->object->Release();
    return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  }
  *lpdwRegister = cookie;
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister) {
  auto runtime = CurrentRuntime();
  if (!runtime) return CO_E_NOTINITIALIZED;
  auto registration = runtime->classes().Remove(dwRegister);
  if (!registration) return CO_E_OBJNOTREG;
  if ((registration->context & kMachineContexts) != 0)
    runtime->store().Remove(registration->clsid, runtime->endpoint());
  // Drops the reference ClassTable::Add took.
  registration->object->Release();
  return S_OK;
}

HRESULT CoCreateInstanceEx(REFCLSID rclsid, IUnknown* punkOuter, DWORD dwClsCtx, COSERVERINFO* pServerInfo,
                           DWORD dwCount, MULTI_QI* pResults) {
  // Argument errors return before pResults is written; every later failure writes the same error
  // into each entry through FailAll.
  if (dwCount == 0 || pResults == nullptr) return E_INVALIDARG;
  for (DWORD i = 0; i < dwCount; ++i) {
    if (pResults[i].pIID == nullptr) return E_INVALIDARG;
  }
  auto runtime = CurrentRuntime();
  if (!runtime) {
    FailAll(dwCount, pResults, CO_E_NOTINITIALIZED);
    return CO_E_NOTINITIALIZED;
  }
  const COAUTHINFO* auth = pServerInfo != nullptr ? pServerInfo->pAuthInfo : nullptr;
  if (auth != nullptr && !ValidAuthentication(auth->dwAuthnLevel, auth->dwImpersonationLevel)) {
    FailAll(dwCount, pResults, E_INVALIDARG);
    return E_INVALIDARG;
  }
  if (!NamesThisMachine(pServerInfo)) {
    // Only this machine exists: another one never answers.
    FailAll(dwCount, pResults, HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE));
    return HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
  }
  void* first = nullptr;
  // The first requested interface creates the object; every other one is asked of it through
  // QueryInterface.
  HRESULT hr = CreateFirst(*runtime, rclsid, punkOuter, dwClsCtx, *pResults[0].pIID, &first);
  if (FAILED(hr)) {
    FailAll(dwCount, pResults, hr);
    return hr;
  }
  pResults[0].pItf = static_cast<IUnknown*>(first);
  pResults[0].hr = S_OK;
  DWORD answered = 1;
  for (DWORD i = 1; i < dwCount; ++i) {
    void* itf = nullptr;
    pResults[i].hr = pResults[0].pItf->QueryInterface(*pResults[i].pIID, &itf);
    pResults[i].pItf = static_cast<IUnknown*>(itf);
    if (SUCCEEDED(pResults[i].hr)) ++answered;
  }
  // Example: three interfaces requested and the second refused: answered is 2, so the result is
  // CO_S_NOTALLINTERFACES, with entries 0 and 2 filled and entry 1 holding its own error.
  return answered == dwCount ? S_OK : CO_S_NOTALLINTERFACES;
}
