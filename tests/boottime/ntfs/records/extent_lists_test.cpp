// Both extent builders on every file of real images, against the runs
// libntfs-3g decodes from the same attribute records.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "recipes.h"
#include "sparse_islands.h"

namespace vhtest::ntfsrecords {
namespace {

using Runs = std::vector<vhtest::NtfsRun>;
using Origin = std::pair<LONGLONG, ULONG>;  // record, instance

// Types whose runs go to the data list, as opposed to the attribute extent list.
bool IsDataType(std::uint32_t type) { return type == kAttrData || type == kAttrIndexAllocation; }

// Every other non-resident attribute the attribute list takes.
bool IsListedType(std::uint32_t type) {
  for (std::uint32_t listed :
       {0x10u, 0x20u, 0x30u, 0x40u, 0x50u, 0x60u, 0x70u, 0x90u, 0xB0u, 0xC0u, 0xD0u, 0xE0u, 0x100u}) {
    // Any type outside this set gives false, so that attribute lands in the attribute map only if
    // it is listed here.
    if (type == listed) return true;
  }
  return false;
}

// What a builder should report for one base record. Runs are keyed by the record holding the
// attribute and the attribute's instance.
struct Expected {
  std::map<Origin, Runs> data;
  std::map<Origin, Runs> attributes;
  bool attributeList = false;
  bool attributeListNonResident = false;
  LONGLONG listEntries = 0;
};

// Only non-resident attributes get runs. An attribute list is noted whether it is resident or not,
// and its residency decides the size class that is expected.
Expected ExpectedLists(const std::vector<vhtest::ntfstruth::AttributeRecord>& records) {
  Expected e;
  for (const vhtest::ntfstruth::AttributeRecord& a : records) {
    if (a.type == kAttrAttributeList) {
      e.attributeList = true;
      e.attributeListNonResident = a.nonResident;
    }
    if (!a.nonResident) continue;
    if (IsDataType(a.type)) e.data[{a.record, a.instance}] = a.runs;
    if (IsListedType(a.type)) e.attributes[{a.record, a.instance}] = a.runs;
  }
  // The list names every attribute but itself.
  if (e.attributeList) e.listEntries = static_cast<LONGLONG>(records.size()) - 1;
  return e;
}

// The list's extents grouped by the attribute record they came from; the
// tags must agree with each other.
std::map<Origin, Runs> Grouped(const EXTENT_LIST* pList, LONGLONG llEntries, LONGLONG* pClusters) {
  // Extents are grouped by Frn and Instance in list order. Holes, which have a negative
  // StartingLcn, stay in their group but add nothing to the cluster total.
  std::map<Origin, Runs> groups;
  *pClusters = 0;
  for (LONGLONG i = 0; i < llEntries; ++i) {
    const EXTENT_LIST& e = pList[i];
    // Every extent must still have its original LCN, since nothing has moved.
    EXPECT_EQ(e.OriginalLcn, e.StartingLcn);
    groups[{e.Frn, e.Instance}].push_back({e.StartingLcn, e.ClusterCount});
    if (e.StartingLcn >= 0) *pClusters += e.ClusterCount;
  }
  return groups;
}

class FileWalk : public NtfsVolumeTest {
 protected:
  // Base records in use, with their record flags.
  std::vector<std::pair<LONGLONG, USHORT>> BaseRecords() const {
    std::vector<std::pair<LONGLONG, USHORT>> bases;
    for (LONGLONG r = 0; r < VolData.TotalFileRecords; ++r) {
      std::vector<std::uint8_t> record = truth().Record(r);
      const auto* header = reinterpret_cast<const FILE_RECORD_SEGMENT_HEADER*>(record.data());
      // Skips records that could not be read, records not in use, and extension records whose base
      // segment number is non-zero.
      if (record.empty() || (header->Flags & FILE_RECORD_SEGMENT_IN_USE) == 0 ||
          SegmentNumber(header->BaseFileRecordSegment) != 0) {
        continue;
      }
      bases.push_back({r, header->Flags});
    }
    return bases;
  }
};

// Runs each test once per image recipe, as instantiated at the end of the file.
class ExtentLists : public FileWalk, public ::testing::WithParamInterface<ImageRecipe> {};

TEST_P(ExtentLists, TheManualBuilderTagsEveryRunOfEveryNonResidentAttribute) {
  ASSERT_NO_FATAL_FAILURE(Load(GetParam()));
  std::set<std::string> seen;
  for (const auto& [r, flags] : BaseRecords()) {
    VolData.FileRecordNumber = r;
    // The builder must leave the record number as it was, since the next checks compare against
    // record r.
    ASSERT_TRUE(ManualGetExtentList(0)) << r;
    ASSERT_EQ(VolData.FileRecordNumber, r);
    const Expected expected = ExpectedLists(truth().attributeRecords(r));
    LONGLONG clusters = 0;
    EXPECT_EQ(Grouped(VolData.pExtentList, VolData.NumberOfExtents, &clusters), expected.data) << r;
    EXPECT_EQ(VolData.NumberOfClusters, clusters) << r;
    EXPECT_EQ(Grouped(VolData.pAttribExtentList, VolData.NumberAttribExtents, &clusters), expected.attributes) << r;
    EXPECT_EQ(VolData.NumberAttribClusters, clusters) << r;
    EXPECT_EQ(VolData.NumberOfFileRecords, expected.listEntries) << r;
    EXPECT_EQ(VolData.bDirectory != 0, (flags & FILE_FILE_NAME_INDEX_PRESENT) != 0) << r;

    // The size classes exclude each other. Small means there is no non-resident attribute. Large
    // means there is no attribute list. Huge means a resident list. Extremely huge means a
    // non-resident list.
    const bool small = expected.data.empty() && expected.attributes.empty();
    EXPECT_EQ(VolData.bSmallFile != 0, small) << r;
    EXPECT_EQ(VolData.bLargeFile != 0, !small && !expected.attributeList) << r;
    EXPECT_EQ(VolData.bHugeFile != 0, !small && expected.attributeList && !expected.attributeListNonResident) << r;
    EXPECT_EQ(VolData.bExtremelyHugeFile != 0, !small && expected.attributeListNonResident) << r;
    // Collects which kinds this image produced, so the filled images can be checked to hold all
    // six.
    seen.insert(small                               ? "small"
                : !expected.attributeList           ? "large"
                : expected.attributeListNonResident ? "extremely huge"
                                                    : "huge");
    for (LONGLONG i = 0; i < VolData.NumberOfExtents; ++i) {
      if (VolData.pExtentList[i].StartingLcn == -1) seen.insert("hole");
    }
    // Only counted without an attribute list, so that this kind is not just a by-product of the
    // "huge" kinds.
    if (expected.data.size() > 1 && !expected.attributeList) seen.insert("several data attributes");
  }
  // The filled images hold every kind of file the builder tells apart.
  if (GetParam().filled) {
    EXPECT_EQ(seen, (std::set<std::string>{"small", "large", "huge", "extremely huge", "hole",
                                           "several data attributes"}));
  }
}

TEST_P(ExtentLists, TheFileSystemBuilderListsTheFirstDataOrIndexAttribute) {
  ASSERT_NO_FATAL_FAILURE(Load(GetParam()));
  for (const auto& [r, flags] : BaseRecords()) {
    const std::vector<vhtest::ntfstruth::AttributeRecord> records = truth().attributeRecords(r);
    const vhtest::ntfstruth::AttributeRecord* first = nullptr;
    const bool directory = (flags & FILE_FILE_NAME_INDEX_PRESENT) != 0;
    // A directory looks for index allocation first and then data; a file looks for data in both
    // passes. The first == nullptr check keeps the first match, so later records and later types
    // never replace it.
    for (std::uint32_t type : {directory ? kAttrIndexAllocation : kAttrData, kAttrData}) {
      for (const vhtest::ntfstruth::AttributeRecord& a : records) {
        if (first == nullptr && a.type == type) first = &a;
      }
    }
    VolData.FileRecordNumber = r;
    const BOOL built = GetExtentList(0);
    ASSERT_EQ(VolData.FileRecordNumber, r);
    // A record with neither type must make GetExtentList fail.
    if (first == nullptr) {
      EXPECT_FALSE(built) << r;
      continue;
    }
    ASSERT_TRUE(built) << r;
    const Expected expected = ExpectedLists(records);
    EXPECT_EQ(VolData.bHugeFile != 0, expected.attributeList && !expected.attributeListNonResident) << r;
    EXPECT_EQ(VolData.bExtremelyHugeFile != 0, expected.attributeListNonResident) << r;
    // A resident first attribute has no runs, so the file is small and the list is empty.
    if (!first->nonResident) {
      EXPECT_TRUE(VolData.bSmallFile) << r;
      EXPECT_EQ(VolData.NumberOfExtents, 0) << r;
      continue;
    }
    const Runs runs = vhtest::ntfstruth::MergedRuns(truth().firstAttributeRuns(r, first->type));
    Runs listed;
    LONGLONG clusters = 0;
    for (LONGLONG i = 0; i < VolData.NumberOfExtents; ++i) {
      listed.push_back({VolData.pExtentList[i].StartingLcn, VolData.pExtentList[i].ClusterCount});
    }
    // Holes are listed as runs but hold no clusters, so only runs with an LCN of 0 or more add to
    // the total.
    for (const vhtest::NtfsRun& run : runs) clusters += run.lcn >= 0 ? run.length : 0;
    EXPECT_EQ(listed, runs) << r;
    EXPECT_EQ(VolData.NumberOfClusters, clusters) << r;
  }
}

// A listed record that is not in use belongs to no file: the next record in
// use is another file's, whose attributes must not be taken for this one's.
TEST_F(FileWalk, AFileWhoseListNamesAFreeRecordIsNotDescribed) {
  ASSERT_NO_FATAL_FAILURE(Load(kFilledImages[0]));
  LONGLONG file = -1;
  LONGLONG extension = -1;
  // The last base record having an attribute in another record is the one kept, along with that
  // other record.
  for (const auto& [r, flags] : BaseRecords()) {
    for (const vhtest::ntfstruth::AttributeRecord& a : truth().attributeRecords(r)) {
      if (a.record != r) {
        file = r;
        extension = a.record;
      }
    }
  }
  ASSERT_GE(extension, 0);
  BYTE* pBitmap = static_cast<BYTE*>(GlobalLock(VolData.hMftBitmap));
  // Flips the record's bit in the MFT bitmap: for example, record 37 is bit 5 of byte 4. The same
  // XOR below puts the bit back.
  pBitmap[extension / 8] ^= static_cast<BYTE>(1u << (extension % 8));
  VolData.FileRecordNumber = file;
  EXPECT_FALSE(ManualGetExtentList(0));
  pBitmap[extension / 8] ^= static_cast<BYTE>(1u << (extension % 8));
  // Set again so that the second call starts at the same file as the first.
  VolData.FileRecordNumber = file;
  EXPECT_TRUE(ManualGetExtentList(0));
}

// The attribute list names the data's records and then the stream's; the
// data's holes count towards its size but not towards the counting of its
// runs, which therefore runs on into the stream.
TEST_F(FileWalk, TheDataOfASparseFileSpreadOverRecordsEndsWithItsOwnRuns) {
  // The lambda adds the sparse file to the image before it is loaded. Its 600 clusters are what
  // NumberOfClusters is checked against below.
  ASSERT_NO_FATAL_FAILURE(
      Load(kFreshImages[3], [](const std::string& image) { vhtest::ntfstruth::AddSparseIslands(image, 600); }));
  LONGLONG file = -1;
  for (const auto& [r, path] : truth().paths()) {
    if (path == u"\\islands.bin") file = r;
  }
  ASSERT_GE(file, 0);
  ASSERT_TRUE(truth().shape(file).attributeList);
  VolData.FileRecordNumber = file;
  ASSERT_TRUE(GetExtentList(0));
  const Runs runs = vhtest::ntfstruth::MergedRuns(truth().firstAttributeRuns(file, kAttrData));
  Runs listed;
  for (LONGLONG i = 0; i < VolData.NumberOfExtents; ++i) {
    listed.push_back({VolData.pExtentList[i].StartingLcn, VolData.pExtentList[i].ClusterCount});
  }
  EXPECT_EQ(listed, runs);
  EXPECT_EQ(VolData.NumberOfClusters, 600);
}

TEST_F(FileWalk, NoFileIsDescribedPastTheMftsEnd) {
  ASSERT_NO_FATAL_FAILURE(Load(kFreshImages[0]));
  // One past the last record, the first number that lies outside the MFT.
  VolData.FileRecordNumber = VolData.TotalFileRecords;
  EXPECT_FALSE(ManualGetExtentList(0));
}

// The fresh and the filled images each instantiate every ExtentLists test.
INSTANTIATE_TEST_SUITE_P(Fresh, ExtentLists, ::testing::ValuesIn(kFreshImages), RecipeName);
INSTANTIATE_TEST_SUITE_P(Filled, ExtentLists, ::testing::ValuesIn(kFilledImages), RecipeName);

}  // namespace
}  // namespace vhtest::ntfsrecords
