// Runtime tests on an in-memory volume bitmap: VolData's bitmap block laid
// out as the volume-bitmap query fills it, with chosen runs in use.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

#include "runtime_fixture.h"
// After the fixture: the standard headers come before the runtime's string routines.
#include "extent_records.h"

class BitmapTest : public vhtest::RuntimeTest {
 protected:
  // A volume of `clusters` clusters, all free except the runs given.
  void MakeBitmap(LONGLONG clusters, const std::vector<Span>& inUse) {
    VolData.TotalClusters = clusters;
    VolData.BitmapSize = (clusters / 32 + (clusters % 32 != 0 ? 1 : 0) + 1) * 32;
    ASSERT_TRUE(AllocateMemory(static_cast<DWORD>(VolData.BitmapSize / 8 + kVolumeBitmapHeader),
                               &VolData.hVolumeBitmap, nullptr));
    std::memset(Bits(), 0, static_cast<std::size_t>(VolData.BitmapSize / 8));
    for (const Span& run : inUse) MarkInUse(run.start, run.count);
    MarkInUse(clusters, VolData.BitmapSize - clusters);
  }
  void MarkInUse(LONGLONG first, LONGLONG count) {
    for (LONGLONG lcn = first; lcn < first + count; ++lcn) Bits()[lcn / 8] |= static_cast<BYTE>(1u << (lcn % 8));
  }
  // The bits behind the header; they run past the record's declared Buffer.
  BYTE* Bits() {
    return static_cast<BYTE*>(GlobalLock(VolData.hVolumeBitmap)) + offsetof(VOLUME_BITMAP_BUFFER, Buffer);
  }
  ULONG* Words() { return reinterpret_cast<ULONG*>(Bits()); }
};
