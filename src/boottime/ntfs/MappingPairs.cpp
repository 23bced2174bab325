// Mapping pairs: the runs of a non-resident attribute, each a header byte
// (low nibble: bytes of the length, high nibble: bytes of the LCN
// difference) followed by the two signed little-endian numbers; a header
// byte 0 ends them. A run without an LCN difference is sparse.
#include "RecordWalk.h"
#include "ntfssubs.h"

namespace {

// Runs of a longer length cannot belong to a volume; they end the decoding
// like the terminating byte, which keeps every sum far from overflowing.
constexpr LONGLONG kLongestRun = 0x100000000LL;

struct MappingRun {
  LONGLONG Length;
  LONGLONG Difference;
  bool bSparse;
};

LONGLONG SignedLittleEndian(const BYTE* p, unsigned bytes) {
  if (bytes == 0) return 0;
  ULONGLONG value = 0;
  for (unsigned i = bytes; i-- > 0;) value = (value << 8) | p[i];
  if (bytes < 8 && (p[bytes - 1] & 0x80) != 0) value |= ~0ULL << (8 * bytes);
  return static_cast<LONGLONG>(value);
}

// Decodes the run whose header byte is at p. The position after the run, or
// null at the terminating byte, at the attribute's end or at a run that does
// not fit inside it.
const BYTE* DecodeRun(const BYTE* p, const BYTE* pEnd, MappingRun* pRun) {
  if (p >= pEnd || *p == 0) return nullptr;
  const unsigned lengthBytes = *p & 0x0F;
  const unsigned differenceBytes = *p >> 4;
  if (lengthBytes > 8 || differenceBytes > 8 || BytesLeft(p + 1, pEnd) < lengthBytes + differenceBytes) {
    return nullptr;
  }
  pRun->Length = SignedLittleEndian(p + 1, lengthBytes);
  pRun->Difference = SignedLittleEndian(p + 1 + lengthBytes, differenceBytes);
  pRun->bSparse = differenceBytes == 0;
  if (pRun->Length <= -kLongestRun || pRun->Length >= kLongestRun) return nullptr;
  return p + 1 + lengthBytes + differenceBytes;
}

const BYTE* MappingPairsOf(const ATTRIBUTE_RECORD_HEADER* pAttribute) {
  return reinterpret_cast<const BYTE*>(pAttribute) + pAttribute->Form.Nonresident.MappingPairsOffset;
}

// Adds without overflowing: the byte counters only meet their limit.
LONGLONG SaturatingAdd(LONGLONG a, LONGLONG b) {
  LONGLONG sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? kNoByteLimit : -kNoByteLimit;
  return sum;
}

LONGLONG RunBytes(LONGLONG llClusters) {
  LONGLONG bytes = 0;
  if (__builtin_mul_overflow(llClusters, VolData.BytesPerCluster, &bytes))
    return llClusters > 0 ? kNoByteLimit : -kNoByteLimit;
  return bytes;
}

// LCN arithmetic of damaged runs wraps instead of overflowing.
LONGLONG WrappingAdd(LONGLONG a, LONGLONG b) {
  return static_cast<LONGLONG>(static_cast<ULONGLONG>(a) + static_cast<ULONGLONG>(b));
}

}  // namespace

LONGLONG GetExtentCount(const ATTRIBUTE_RECORD_HEADER* pAttribute, LONGLONG* pBytesCounted, LONGLONG llBytesLimit,
                        LONGLONG* pClusterTotal) {
  if (pAttribute->FormCode != NONRESIDENT_FORM) return 0;
  const BYTE* p = MappingPairsOf(pAttribute);
  const BYTE* pEnd = AttributeEnd(pAttribute);
  LONGLONG llRuns = 0;
  MappingRun run{};
  while (*pBytesCounted < llBytesLimit) {
    const BYTE* pNext = DecodeRun(p, pEnd, &run);
    if (pNext == nullptr) break;
    if (!run.bSparse) {
      *pClusterTotal += run.Length;
      *pBytesCounted = SaturatingAdd(*pBytesCounted, RunBytes(run.Length));
    }
    p = pNext;
    ++llRuns;
  }
  return llRuns;
}

void AddToExtentList(const ATTRIBUTE_RECORD_HEADER* pAttribute, EXTENT_LIST* pList, LONGLONG* pNextEntry,
                     LONGLONG* pLastRunEnd, LONGLONG* pBytesDecoded, LONGLONG llBytesLimit, LONGLONG* pFragments) {
  if (pAttribute->FormCode != NONRESIDENT_FORM) return;
  const BYTE* p = MappingPairsOf(pAttribute);
  const BYTE* pEnd = AttributeEnd(pAttribute);
  LONGLONG b = 0;  // each attribute record's first real run is relative to LCN 0
  MappingRun run{};
  while (*pBytesDecoded < llBytesLimit) {
    const BYTE* pNext = DecodeRun(p, pEnd, &run);
    if (pNext == nullptr) break;
    EXTENT_LIST& entry = pList[*pNextEntry];
    if (run.bSparse) {
      entry.StartingLcn = -1;
    } else {
      b = WrappingAdd(b, run.Difference);
      if (b != *pLastRunEnd) ++*pFragments;
      *pLastRunEnd = WrappingAdd(b, run.Length);
      // A real run before cluster 0 must not pass for a hole.
      entry.StartingLcn = b < 0 ? kLcnBeforeVolume : b;
    }
    entry.ClusterCount = run.Length;
    *pBytesDecoded = SaturatingAdd(*pBytesDecoded, RunBytes(run.Length));
    ++*pNextEntry;
    p = pNext;
  }
}

namespace {

// Bytes of a signed field: the shortest form whose top bit still carries the sign.
unsigned SignedFieldBytes(LONGLONG llValue) {
  const auto bits = static_cast<ULONGLONG>(llValue);
  const ULONGLONG fill = llValue < 0 ? 0xFF : 0x00;
  unsigned bytes = 8;
  while (bytes > 1 && ((bits >> (8 * (bytes - 1))) & 0xFF) == fill) --bytes;
  const bool bTopBit = ((bits >> (8 * (bytes - 1))) & 0x80) != 0;
  if (bytes < 8 && ((llValue > 0 && bTopBit) || (llValue < 0 && !bTopBit))) ++bytes;
  return bytes;
}

// Bytes of a run length: the shortest form, one more when its top bit is set.
unsigned LengthFieldBytes(LONGLONG llLength) {
  const auto bits = static_cast<ULONGLONG>(llLength);
  unsigned bytes = 8;
  while (bytes > 1 && ((bits >> (8 * (bytes - 1))) & 0xFF) == 0) --bytes;
  if (bytes < 8 && ((bits >> (8 * (bytes - 1))) & 0x80) != 0) ++bytes;
  return bytes;
}

BYTE* PutLittleEndian(BYTE* p, LONGLONG llValue, unsigned bytes) {
  const auto bits = static_cast<ULONGLONG>(llValue);
  for (unsigned i = 0; i < bytes; ++i) *p++ = static_cast<BYTE>(bits >> (8 * i));
  return p;
}

}  // namespace

BOOL MappingPairsMatchList(const ATTRIBUTE_RECORD_HEADER* pAttribute, const EXTENT_LIST* pList, LONGLONG llFirst,
                           LONGLONG llLast) {
  if (pAttribute->FormCode != NONRESIDENT_FORM) return FALSE;
  const BYTE* p = MappingPairsOf(pAttribute);
  const BYTE* pEnd = AttributeEnd(pAttribute);
  LONGLONG b = 0;
  LONGLONG llClusters = 0;
  MappingRun run{};
  for (LONGLONG i = llFirst; i <= llLast; ++i) {
    const EXTENT_LIST& entry = pList[i];
    p = DecodeRun(p, pEnd, &run);
    if (p == nullptr || run.Length != entry.ClusterCount || run.bSparse != (entry.StartingLcn < 0)) return FALSE;
    if (!run.bSparse) {
      b = WrappingAdd(b, run.Difference);
      if (b != entry.StartingLcn || b != entry.OriginalLcn) return FALSE;
    }
    llClusters += run.Length;
  }
  // The VCNs come from the disk: a range that overflows is no range at all.
  const auto& form = pAttribute->Form.Nonresident;
  LONGLONG llVcns = 0;
  if (__builtin_sub_overflow(form.HighestVcn, form.LowestVcn, &llVcns) || __builtin_add_overflow(llVcns, 1, &llVcns)) {
    return FALSE;
  }
  return p < pEnd && *p == 0 && llClusters == llVcns ? TRUE : FALSE;
}

BYTE* EncodeMappingPairs(const EXTENT_LIST* pList, LONGLONG llFirst, LONGLONG llLast, BYTE* p, const BYTE* pLimit) {
  LONGLONG llPrevious = 0;  // the first real run is a difference from LCN 0
  for (LONGLONG i = llFirst; i <= llLast; ++i) {
    const EXTENT_LIST& entry = pList[i];
    const unsigned lengthBytes = LengthFieldBytes(entry.ClusterCount);
    unsigned lcnBytes = 0;
    LONGLONG llDifference = 0;
    if (entry.StartingLcn >= 0) {
      llDifference = entry.StartingLcn - llPrevious;
      llPrevious = entry.StartingLcn;
      lcnBytes = SignedFieldBytes(llDifference);
    }
    if (BytesLeft(p, pLimit) < 1 + lengthBytes + lcnBytes) return nullptr;
    *p++ = static_cast<BYTE>(lcnBytes * 16 + lengthBytes);
    p = PutLittleEndian(p, entry.ClusterCount, lengthBytes);
    p = PutLittleEndian(p, llDifference, lcnBytes);
  }
  if (BytesLeft(p, pLimit) < 1) return nullptr;
  *p++ = 0;
  return p;
}
