// CoInitializeEx and CoUninitialize: the multithreaded apartment only.
#include "com/apartment.h"
#include "com/combase.h"

HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
  if (pvReserved != nullptr) return E_INVALIDARG;
  // A single-threaded apartment is never entered; only the multithreaded one is.
  if (dwCoInit & COINIT_APARTMENTTHREADED) return E_NOTIMPL;
  // After that, the two hint flags are the only bits accepted; any other bit gives E_INVALIDARG.
  if (dwCoInit & ~(COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY)) return E_INVALIDARG;
  return vh::com::EnterApartment();
}

void CoUninitialize() { vh::com::LeaveApartment(); }
