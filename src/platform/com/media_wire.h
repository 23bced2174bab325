// Formats and storage media on the wire. A format travels whole (its
// target device as the bytes tdSize counts); a medium travels as the bytes
// of its global-memory block and arrives as a new movable block of the
// receiving process. Other kinds of medium are not carried (DV_E_TYMED).
#pragma once

#include <cstdint>
#include <vector>

#include "com/objidl.h"
#include "com/wire.h"

namespace vh::com {

// A format read off the wire, with the target device it points to.
class ReceivedFormat {
 public:
  void Read(WireReader& r);
  // Null when the sender passed none.
  FORMATETC* get() { return present_ ? &format_ : nullptr; }

 private:
  bool present_ = false;
  FORMATETC format_{};
  std::vector<std::uint8_t> device_;
};

void WriteFormat(WireWriter& w, const FORMATETC* format);

HRESULT WriteMedium(WireWriter& w, const STGMEDIUM& medium);
// Fills the medium with a block of this process (nobody else to release
// it); E_OUTOFMEMORY when there is no room.
HRESULT ReadMedium(WireReader& r, STGMEDIUM& medium);

}  // namespace vh::com
