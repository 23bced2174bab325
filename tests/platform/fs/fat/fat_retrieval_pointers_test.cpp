// The clusters of a file or directory as the FAT driver gives them (its
// retrieval pointers), checked against the bytes mtools reads; and the root
// directory, which opens as a directory and nothing else.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fat_test_drive.h"
#include "ntfsctl.h"
#include "temp_folder.h"

namespace vhtest::fatdriver {
namespace {

// The VCN just after the run's last cluster, and the LCN where the run starts.
struct PointerRun {
  std::int64_t nextVcn;
  std::int64_t lcn;
};

struct Answer {
  NTSTATUS status = 0;
  // Left at -1, with no runs, when the query fails.
  std::int64_t startingVcn = -1;
  std::vector<PointerRun> runs;
};

Answer QueryPointers(HANDLE file, std::int64_t startingVcn, std::uint32_t room) {
  STARTING_VCN_INPUT_BUFFER in{};
  in.StartingVcn.QuadPart = startingVcn;
  // A 16-byte header holding the extent count and starting VCN, then 16 bytes for each extent the
  // buffer has room for.
  std::vector<std::uint8_t> out(16 + 16 * room);
  IO_STATUS_BLOCK iosb{};
  Answer answer;
  answer.status = NtFsControlFile(file, nullptr, nullptr, nullptr, &iosb, FSCTL_GET_RETRIEVAL_POINTERS, &in, sizeof in,
                                  out.data(), static_cast<ULONG>(out.size()));
  // The test below expects a STATUS_BUFFER_OVERFLOW answer to be parsed too, with the one run it
  // holds.
  if (NtError(answer.status)) return answer;
  std::uint32_t count = 0;
  std::memcpy(&count, out.data(), sizeof count);
  // The count takes the first 4 bytes; the starting VCN follows at offset 8.
  std::memcpy(&answer.startingVcn, out.data() + 8, sizeof answer.startingVcn);
  for (std::uint32_t i = 0; i < count; ++i) {
    PointerRun run{};
    std::memcpy(&run.nextVcn, out.data() + 16 + 16 * i, 8);
    std::memcpy(&run.lcn, out.data() + 24 + 16 * i, 8);
    answer.runs.push_back(run);
  }
  return answer;
}

void Patch(const std::string& image, std::uint64_t at, const std::vector<std::uint8_t>& bytes) {
  std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(at));
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Byte offset of LCN 0 (data cluster 2), from the boot sector.
std::uint64_t FirstDataByte(const std::string& image) {
  const std::string b = ImageBytes(image).substr(0, 64);
  auto u8 = [&](std::size_t at) { return std::uint64_t{static_cast<unsigned char>(b[at])}; };
  auto u16 = [&](std::size_t at) { return u8(at) | u8(at + 1) << 8; };
  const std::uint64_t bps = u16(11);
  // The 16-bit sectors-per-FAT field at 22, or the 32-bit one at 36 when that field is zero.
  const std::uint64_t perFat = u16(22) != 0 ? u16(22) : u16(36) | u16(38) << 16;
  const std::uint64_t rootSectors = (u16(17) * 32 + bps - 1) / bps;
  // Reserved sectors, then every FAT copy, then the fixed root: with 4 reserved sectors, 2 FATs of
  // 32 sectors and 32 root sectors of 512 bytes, LCN 0 starts at 51200.
  return (u16(14) + u8(16) * perFat + rootSectors) * bps;
}

class RetrievalPointers : public ::testing::TestWithParam<FatShape> {
 protected:
  RetrievalPointers() : drive_(GetParam()) {}
  const std::string& image() const { return drive_.image(); }
  std::size_t clusterBytes() const { return drive_.clusterBytes(); }

  FatDrive drive_;
};

TEST_P(RetrievalPointers, NameTheClustersThatHoldTheFileInOrder) {
  PutFatFile(image(), "A.BIN", Pattern(3 * clusterBytes(), 1));
  PutFatFile(image(), "B.BIN", Pattern(2 * clusterBytes(), 2));
  PutFatFile(image(), "C.BIN", Pattern(clusterBytes(), 3));
  // Removing B.BIN leaves a two-cluster hole between A.BIN and C.BIN, which D.BIN's five clusters
  // can fill before going on past C.BIN; the assertion below stops the test if D.BIN does not end
  // up in two pieces.
  DeleteFatFile(image(), "B.BIN");
  // FAT32's next-free hint would send the new file past C.BIN: forget it.
  if (GetParam().fatBits == 32) Patch(image(), 512 + 492, {0xFF, 0xFF, 0xFF, 0xFF});
  // 100 bytes short of five clusters still needs five, and only the file's own bytes are compared
  // below.
  const std::string content = Pattern(5 * clusterBytes() - 100, 4);
  PutFatFile(image(), "D.BIN", content);
  PutFatFile(image(), "EMPTY", "");

  HANDLE file = nullptr;
  ASSERT_EQ(OpenFile(u"D.BIN", FILE_READ_ATTRIBUTES, FILE_OPEN, file), STATUS_SUCCESS);
  const Answer all = QueryPointers(file, 0, 8);
  ASSERT_EQ(all.status, STATUS_SUCCESS);
  EXPECT_EQ(all.startingVcn, 0);
  ASSERT_EQ(all.runs.size(), 2u) << "the test needs a file in two pieces";
  const std::string bytes = ImageBytes(image());
  const std::uint64_t data = FirstDataByte(image());
  std::string read;
  std::int64_t vcn = 0;
  for (const PointerRun& run : all.runs) {
    // Each run is contiguous, so its bytes are nextVcn minus vcn whole clusters read from its LCN.
    read += bytes.substr(data + static_cast<std::uint64_t>(run.lcn) * clusterBytes(),
                         static_cast<std::size_t>(run.nextVcn - vcn) * clusterBytes());
    vcn = run.nextVcn;
  }
  EXPECT_EQ(vcn, 5);
  EXPECT_EQ(read.substr(0, content.size()), content);

  // Room for a single extent: the answer holds only the first run and reports an overflow.
  const Answer first = QueryPointers(file, 0, 1);
  EXPECT_EQ(first.status, STATUS_BUFFER_OVERFLOW);
  ASSERT_EQ(first.runs.size(), 1u);
  EXPECT_EQ(first.runs[0].lcn, all.runs[0].lcn);
  // Starting one cluster inside the second run still returns that run from its real first VCN, the
  // boundary.
  const Answer second = QueryPointers(file, all.runs[0].nextVcn + 1, 8);
  EXPECT_EQ(second.status, STATUS_SUCCESS);
  EXPECT_EQ(second.startingVcn, all.runs[0].nextVcn);
  ASSERT_EQ(second.runs.size(), 1u);
  EXPECT_EQ(second.runs[0].lcn, all.runs[1].lcn);
  // VCN 5 lies just past the last of the file's five clusters.
  EXPECT_EQ(QueryPointers(file, 5, 8).status, STATUS_END_OF_FILE);
  NtClose(file);

  ASSERT_EQ(OpenFile(u"EMPTY", FILE_READ_ATTRIBUTES, FILE_OPEN, file), STATUS_SUCCESS);
  EXPECT_EQ(QueryPointers(file, 0, 8).status, STATUS_END_OF_FILE);
  NtClose(file);
}

TEST_P(RetrievalPointers, TheRootOpensAsADirectoryOnlyForLooking) {
  HANDLE root = nullptr;
  // An empty name opens the root.
  ASSERT_EQ(OpenFile(u"", FILE_READ_ATTRIBUTES, FILE_OPEN, root, FILE_ATTRIBUTE_NORMAL, FILE_DIRECTORY_FILE),
            STATUS_SUCCESS);
  const Answer answer = QueryPointers(root, 0, 8);
  if (GetParam().fatBits == 32) {
    ASSERT_EQ(answer.status, STATUS_SUCCESS);
    ASSERT_EQ(answer.runs.size(), 1u);
    EXPECT_EQ(answer.runs[0].lcn, 0) << "mkfs.fat puts the root in the first cluster";
  } else {
    EXPECT_EQ(answer.status, STATUS_END_OF_FILE) << "the FAT16 root has no clusters";
  }
  NtClose(root);

  HANDLE refused = nullptr;
  // The root refuses write access, opening as a non-directory, creation and replacement, each with
  // its own status.
  EXPECT_EQ(OpenFile(u"", GENERIC_WRITE, FILE_OPEN, refused), STATUS_ACCESS_DENIED);
  EXPECT_EQ(OpenFile(u"", FILE_READ_ATTRIBUTES, FILE_OPEN, refused, FILE_ATTRIBUTE_NORMAL, FILE_NON_DIRECTORY_FILE),
            STATUS_FILE_IS_A_DIRECTORY);
  EXPECT_EQ(OpenFile(u"", GENERIC_READ, FILE_CREATE, refused), STATUS_OBJECT_NAME_COLLISION);
  EXPECT_EQ(OpenFile(u"", GENERIC_READ, FILE_OVERWRITE_IF, refused), STATUS_ACCESS_DENIED);
  EXPECT_TRUE(VolumeIsClean(image()));
}

INSTANTIATE_TEST_SUITE_P(Shapes, RetrievalPointers, ::testing::ValuesIn(kFatShapes), ShapeTestName);

}  // namespace
}  // namespace vhtest::fatdriver
