// The two interfaces every COM class starts from: IUnknown (interface
// queries and the reference count) and IClassFactory (makes a class's
// objects). Interfaces are abstract classes whose virtual functions stand in
// the documented order, so an object's table of functions has the documented
// slots; nobody deletes an object through an interface (Release does).
#pragma once

#include "com/comerror.h"
#include "com/guiddef.h"

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IUnknown {
 public:
  // The object's interface riid in *ppvObject (reference added), or
  // E_NOINTERFACE with *ppvObject null.
  virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

class IClassFactory : public IUnknown {
 public:
  virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  virtual HRESULT LockServer(BOOL fLock) = 0;

 protected:
  ~IClassFactory() = default;
};
