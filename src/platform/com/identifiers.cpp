// New identifiers, their text, and the task memory that text comes in.
#include <cstdlib>
#include <cstring>
#include <random>

#include "com/combase.h"
#include "com/guid_text.h"

HRESULT CoCreateGuid(GUID* pguid) {
  if (pguid == nullptr) return E_INVALIDARG;
  std::random_device random;
  std::uint8_t bytes[16];
  // Only the low byte of each random value is kept.
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  std::memcpy(pguid, bytes, sizeof bytes);
  // A random identifier: version 4, variant 1.
  pguid->Data3 = static_cast<WORD>((pguid->Data3 & 0x0FFF) | 0x4000);
  pguid->Data4[0] = static_cast<BYTE>((pguid->Data4[0] & 0x3F) | 0x80);
  return S_OK;
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
  if (lplpsz == nullptr) return E_INVALIDARG;
  std::string text = vh::com::GuidText(rclsid);
  auto* wide = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  *lplpsz = wide;
  if (wide == nullptr) return E_OUTOFMEMORY;
  // The text holds only ASCII, so each char widens unchanged; the inclusive bound also copies the
  // terminating null.
  for (std::size_t i = 0; i <= text.size(); ++i) wide[i] = static_cast<OLECHAR>(text.c_str()[i]);
  return S_OK;
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
  if (lpsz == nullptr || pclsid == nullptr) return E_INVALIDARG;
  // Only the braced form is accepted; any other text gives CO_E_CLASSSTRING.
  auto parsed = vh::com::ParseGuidText(lpsz);
  if (!parsed) return CO_E_CLASSSTRING;
  *pclsid = *parsed;
  return S_OK;
}

// A zero-byte request is turned into a one-byte request, so zero is never passed to malloc.
LPVOID CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb == 0 ? 1 : cb); }

void CoTaskMemFree(LPVOID pv) { std::free(pv); }
