// Data objects (IDataObject), the sinks they notify of changes
// (IAdviseSink), and the format and storage-medium records they exchange.
// Between processes the media travel in global memory (TYMED_HGLOBAL): the
// receiver gets a block of its own.
#pragma once

#include "com/unknwn.h"
#include "win32/global_memory.h"

inline constexpr IID IID_IDataObject = {0x0000010E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IAdviseSink = {0x0000010F, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

using CLIPFORMAT = WORD;
inline constexpr CLIPFORMAT CF_TEXT = 1;

// Aspects of a rendering.
inline constexpr DWORD DVASPECT_CONTENT = 1;
inline constexpr DWORD DVASPECT_THUMBNAIL = 2;
inline constexpr DWORD DVASPECT_ICON = 4;
inline constexpr DWORD DVASPECT_DOCPRINT = 8;

// Storage-medium kinds.
inline constexpr DWORD TYMED_NULL = 0;
inline constexpr DWORD TYMED_HGLOBAL = 1;
inline constexpr DWORD TYMED_FILE = 2;
inline constexpr DWORD TYMED_ISTREAM = 4;
inline constexpr DWORD TYMED_ISTORAGE = 8;

// Advise flags.
inline constexpr DWORD ADVF_NODATA = 1;
inline constexpr DWORD ADVF_ONLYONCE = 4;
inline constexpr DWORD ADVF_PRIMEFIRST = 8;

// A device a rendering is made for; tdSize counts the whole record.
struct DVTARGETDEVICE {
  DWORD tdSize;
  WORD tdDriverNameOffset;
  WORD tdDeviceNameOffset;
  WORD tdPortNameOffset;
  WORD tdExtDevmodeOffset;
  BYTE tdData[1];
};

struct FORMATETC {
  CLIPFORMAT cfFormat;
  DVTARGETDEVICE* ptd;
  DWORD dwAspect;
  LONG lindex;
  DWORD tymed;
};
using LPFORMATETC = FORMATETC*;

// A storage medium: its kind, its handle, and the object that frees it
// (null: ReleaseStgMedium frees the handle itself).
struct STGMEDIUM {
  DWORD tymed;
  union {
    HGLOBAL hGlobal;
    LPWSTR lpszFileName;
    void* pstm;
    void* pstg;
  };
  IUnknown* pUnkForRelease;
};
using LPSTGMEDIUM = STGMEDIUM*;

// Frees a medium's data and clears the record: through pUnkForRelease when
// it names an object, otherwise the global-memory block itself.
void ReleaseStgMedium(LPSTGMEDIUM pmedium);

// Enumerators and monikers are not carried between processes here; they are
// named only so that the methods have their documented shape.
class IEnumFORMATETC;
class IEnumSTATDATA;
class IMoniker;

class IAdviseSink : public IUnknown {
 public:
  // Notifications: the caller does not wait for them, as for the real
  // system's asynchronous sink. The medium belongs to the caller.
  virtual void OnDataChange(FORMATETC* pFormatetc, STGMEDIUM* pStgmed) = 0;
  virtual void OnViewChange(DWORD dwAspect, LONG lindex) = 0;
  virtual void OnRename(IMoniker* pmk) = 0;
  virtual void OnSave() = 0;
  virtual void OnClose() = 0;

 protected:
  ~IAdviseSink() = default;
};

class IDataObject : public IUnknown {
 public:
  virtual HRESULT GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) = 0;
  virtual HRESULT GetDataHere(FORMATETC* pformatetc, STGMEDIUM* pmedium) = 0;
  virtual HRESULT QueryGetData(FORMATETC* pformatetc) = 0;
  virtual HRESULT GetCanonicalFormatEtc(FORMATETC* pformatectIn, FORMATETC* pformatetcOut) = 0;
  // fRelease TRUE: after a successful call the medium belongs to the callee.
  virtual HRESULT SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) = 0;
  virtual HRESULT EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) = 0;
  virtual HRESULT DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink, DWORD* pdwConnection) = 0;
  virtual HRESULT DUnadvise(DWORD dwConnection) = 0;
  virtual HRESULT EnumDAdvise(IEnumSTATDATA** ppenumAdvise) = 0;

 protected:
  ~IDataObject() = default;
};
