/*
 * Encodes formats and media for calls. A format is a presence byte, its four scalar fields and its
 * target device as one byte block. A medium is its tymed, followed for global memory by the
 * block's bytes.
 */
#include "com/media_wire.h"

#include <cstring>

namespace vh::com {

void WriteFormat(WireWriter& w, const FORMATETC* format) {
  w.U8(format != nullptr ? 1 : 0);
  if (format == nullptr) return;
  w.U16(format->cfFormat);
  w.U32(format->dwAspect);
  w.I32(format->lindex);
  w.U32(format->tymed);
  if (format->ptd != nullptr) {
    w.Bytes(format->ptd, format->ptd->tdSize);
  } else {
    // An empty block stands for no target device.
    w.Bytes(nullptr, 0);
  }
}

void ReceivedFormat::Read(WireReader& r) {
  present_ = r.U8() != 0;
  if (!present_) return;
  format_.cfFormat = r.U16();
  format_.dwAspect = r.U32();
  format_.lindex = r.I32();
  format_.tymed = r.U32();
  device_ = r.Bytes();
  // A device record whose own length is the length that came.
  format_.ptd = nullptr;
  // ptd points into device_, so it stays valid only while this ReceivedFormat lives. A block
  // shorter than the header, or one whose tdSize disagrees with its length, leaves ptd null.
  if (device_.size() >= sizeof(DVTARGETDEVICE)) {
    auto* device = reinterpret_cast<DVTARGETDEVICE*>(device_.data());
    if (device->tdSize == device_.size()) format_.ptd = device;
  }
}

HRESULT WriteMedium(WireWriter& w, const STGMEDIUM& medium) {
  if (medium.tymed == TYMED_NULL) {
    w.U32(TYMED_NULL);
    return S_OK;
  }
  if (medium.tymed != TYMED_HGLOBAL) return DV_E_TYMED;
  void* data = GlobalLock(medium.hGlobal);
  if (data == nullptr) return E_INVALIDARG;
  w.U32(TYMED_HGLOBAL);
  w.Bytes(data, GlobalSize(medium.hGlobal));
  GlobalUnlock(medium.hGlobal);
  return S_OK;
}

HRESULT ReadMedium(WireReader& r, STGMEDIUM& medium) {
  medium = {};
  DWORD tymed = r.U32();
  if (tymed == TYMED_NULL) return S_OK;
  std::vector<std::uint8_t> bytes = r.Bytes();
  if (tymed != TYMED_HGLOBAL) return DV_E_TYMED;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (block == nullptr) return E_OUTOFMEMORY;
  // A zero-length block is still allocated, but nothing is copied into it.
  if (!bytes.empty()) {
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
  }
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = block;
  return S_OK;
}

}  // namespace vh::com
