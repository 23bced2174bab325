/*
 * Serves COM activation for a data-object class. Each CreateInstance gets a fresh object from the
 * stored maker, and the factory, being a static, ignores reference counts.
 */
#include "BrkClassFactory.h"

#include <new>

HRESULT BrkClassFactory::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_INVALIDARG;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppvObject = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

HRESULT BrkClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_INVALIDARG;
  *ppvObject = nullptr;
  if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
  BrkDataObject* pObject = m_maker();
  if (pObject == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = pObject->QueryInterface(riid, ppvObject);
  // The new object starts with one reference, and dropping it after QueryInterface leaves the
  // caller as its only owner. If the interface was refused, this same drop deletes the object.
  pObject->Release();
  return hr;
}

HRESULT BrkClassFactory::LockServer(BOOL) { return E_FAIL; }

BrkClassFactory& VarnholtClassFactory() {
  static BrkClassFactory factory([]() -> BrkDataObject* { return new (std::nothrow) BrkDataObject(); });
  return factory;
}
