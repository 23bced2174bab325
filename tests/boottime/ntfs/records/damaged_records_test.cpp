// Damaged file records: whatever bytes of a record are wrong, the attribute
// walks, the extent builders and the name lookup stay inside the record and
// its buffers and come back.
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "recipes.h"

namespace vhtest::ntfsrecords {
namespace {

class DamagedRecords : public NtfsVolumeTest {};

// The list a builder reports fits in the block that holds it.
::testing::AssertionResult ListInsideItsBlock(HANDLE hList, LONGLONG llExtents) {
  const LONGLONG llBytes = hList == nullptr ? 0 : static_cast<LONGLONG>(GlobalSize(hList));
  if (llExtents >= 0 && llExtents * static_cast<LONGLONG>(sizeof(EXTENT_LIST)) <= llBytes) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << llExtents << " extents in a block of " << llBytes << " bytes";
}

// A name taken from the record itself is a copy of bytes inside it; a
// record with an attribute list may name its file from another record.
::testing::AssertionResult NameFromTheRecord(const WCHAR* pName, const std::vector<BYTE>& record) {
  PATTRIBUTE_RECORD_HEADER pList = nullptr;
  ULONG ulIndex = 0;
  std::vector<BYTE> copy(record);
  if (FindAttribute(kAttrAttributeList, copy.data(), &pList, static_cast<ULONG>(copy.size()), &ulIndex)) {
    return ::testing::AssertionSuccess();
  }
  const auto* pBytes = reinterpret_cast<const BYTE*>(pName);
  const std::vector<BYTE> name(pBytes, pBytes + wcslen(pName) * sizeof(WCHAR));
  if (std::search(record.begin(), record.end(), name.begin(), name.end()) != record.end()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "a name of " << name.size() / 2 << " characters not in the record";
}

// The program's record buffer swapped for one of exactly a record's size,
// so that a read past the record's end is a read past the allocation.
class ExactRecordBuffer {
 public:
  explicit ExactRecordBuffer(std::size_t bytes) : exact_(bytes), kept_(VolData.pFileRecord) {
    VolData.pFileRecord = exact_.data();
  }
  ~ExactRecordBuffer() { VolData.pFileRecord = kept_; }
  ExactRecordBuffer(const ExactRecordBuffer&) = delete;
  ExactRecordBuffer& operator=(const ExactRecordBuffer&) = delete;

 private:
  std::vector<BYTE> exact_;
  BYTE* kept_;
};

TEST_F(DamagedRecords, NoDamageLeadsOutsideTheRecord) {
  ASSERT_NO_FATAL_FAILURE(Load(kFilledImages[0]));
  const auto bytes = static_cast<size_t>(VolData.BytesPerFRS);
  std::mt19937 random(7);
  int namesChecked = 0;
  for (LONGLONG r = 0; r < VolData.TotalFileRecords; ++r) {
    LONGLONG asked = r;
    ASSERT_TRUE(Fetch(&asked));
    if (asked >= VolData.TotalFileRecords) break;
    r = asked;
    const std::vector<BYTE> record(VolData.pFileRecord, VolData.pFileRecord + bytes);
    const auto* header = reinterpret_cast<const FILE_RECORD_SEGMENT_HEADER*>(record.data());
    if (SegmentNumber(header->BaseFileRecordSegment) != 0) continue;
    ExactRecordBuffer exact(bytes);
    for (int damage = 0; damage < 40; ++damage) {
      std::vector<BYTE> damaged(record);
      // Mostly the attribute headers and mapping pairs, sometimes any byte.
      const size_t span = damage % 4 == 0 ? bytes : std::min<size_t>(bytes, header->FirstFreeByte);
      for (int hit = 0; hit < 1 + damage % 3; ++hit) damaged[random() % span] = static_cast<BYTE>(random());
      SCOPED_TRACE(testing::Message() << "record " << r << ", damage " << damage);

      std::memcpy(VolData.pFileRecord, damaged.data(), bytes);
      VolData.FileRecordNumber = r;
      if (ManualGetExtentList(kAttrData)) {
        EXPECT_TRUE(ListInsideItsBlock(VolData.hExtentList, VolData.NumberOfExtents));
        EXPECT_TRUE(ListInsideItsBlock(VolData.hAttribExtentList, VolData.NumberAttribExtents));
      }
      std::memcpy(VolData.pFileRecord, damaged.data(), bytes);
      if (GetExtentList(kAttrData)) {
        EXPECT_TRUE(ListInsideItsBlock(VolData.hExtentList, VolData.NumberOfExtents));
      }
      std::memcpy(VolData.pFileRecord, damaged.data(), bytes);
      WCHAR name[300] = {};
      LONGLONG parent = 0;
      if (GetNameFromFileRecord(VolData.pFileRecord, name, &parent)) {
        EXPECT_TRUE(NameFromTheRecord(name, damaged));
        ++namesChecked;
      }
    }
  }
  // The damage is light enough that most records still give their names.
  EXPECT_GT(namesChecked, 100);
}

}  // namespace
}  // namespace vhtest::ntfsrecords
