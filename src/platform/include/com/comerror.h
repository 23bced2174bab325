// The HRESULT statuses COM calls and COM objects return, with their
// documented numbers. Bit 31 set means failure.
#pragma once

#include "win32/winerror.h"
#include "wintypes.h"

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// A Win32 error code carried as an HRESULT (facility 7).
constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) {
  return error == 0 ? 0 : static_cast<HRESULT>((error & 0xFFFFu) | 0x80070000u);
}

constexpr HRESULT MakeFailure(std::uint32_t code) { return static_cast<HRESULT>(code); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeFailure(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = MakeFailure(0x80004002u);
inline constexpr HRESULT E_POINTER = MakeFailure(0x80004003u);
inline constexpr HRESULT E_FAIL = MakeFailure(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = MakeFailure(0x8000FFFFu);
inline constexpr HRESULT E_OUTOFMEMORY = MakeFailure(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeFailure(0x80070057u);

// Data objects and their advise connections.
inline constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = MakeFailure(0x80040003u);
inline constexpr HRESULT DV_E_FORMATETC = MakeFailure(0x80040064u);
inline constexpr HRESULT DV_E_TYMED = MakeFailure(0x80040069u);
inline constexpr HRESULT DATA_S_SAMEFORMATETC = 0x00040130;

// Classes, their factories and their registration.
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeFailure(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeFailure(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeFailure(0x80040154u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = MakeFailure(0x800401F0u);
inline constexpr HRESULT CO_E_CLASSSTRING = MakeFailure(0x800401F3u);
inline constexpr HRESULT CO_E_OBJNOTREG = MakeFailure(0x800401FBu);
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = MakeFailure(0x80080005u);
inline constexpr HRESULT CO_S_NOTALLINTERFACES = 0x00080012;

// Calls between processes.
inline constexpr HRESULT RPC_E_DISCONNECTED = MakeFailure(0x80010108u);
inline constexpr HRESULT RPC_E_CHANGED_MODE = MakeFailure(0x80010106u);
