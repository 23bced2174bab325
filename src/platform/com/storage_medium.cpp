// ReleaseStgMedium for the media these programs exchange.
#include "com/objidl.h"

void ReleaseStgMedium(LPSTGMEDIUM pmedium) {
  if (pmedium == nullptr) return;
  if (pmedium->pUnkForRelease != nullptr) {
    pmedium->pUnkForRelease->Release();
  } else if (pmedium->tymed == TYMED_HGLOBAL && pmedium->hGlobal != nullptr) {
    GlobalFree(pmedium->hGlobal);
  }
  *pmedium = {};
}
