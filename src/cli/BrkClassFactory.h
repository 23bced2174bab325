// The class factory of a data-object class: one static object that makes a
// new data object for each activation. A service makes its own kind of
// data object with a maker of its own.
#pragma once

#include "BrkDataObject.h"

class BrkClassFactory final : public IClassFactory {
 public:
  using Maker = BrkDataObject* (*)();
  explicit BrkClassFactory(Maker maker) : m_maker(maker) {}

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
  HRESULT LockServer(BOOL fLock) override;

 private:
  Maker m_maker;
};

// The factory of Varnholt's own class.
BrkClassFactory& VarnholtClassFactory();
