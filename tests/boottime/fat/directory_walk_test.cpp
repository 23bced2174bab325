// The walk over the directory tree: it visits exactly what mdir lists, with
// the same full paths, in the order of delivery the walk promises.
#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <vector>

#include "fat_program_fixture.h"

namespace {

using vhtest::DeleteFatFile;
using vhtest::MakeFatFolder;
using vhtest::PutFatFile;

// Each visit records the walk's current file at one delivery, including the chain of the folder
// holding it.
struct Visit {
  std::string path;  // as mdir writes it: "/Sub Dir/" for a folder
  LONGLONG startingLcn;
  LONGLONG fileSize;
  LONGLONG parentChain;
};

std::string Narrow(const WCHAR* text) {
  std::string out;
  // Backslashes become slashes and each character keeps only its low byte; every name in these
  // tests is ASCII.
  for (; *text != 0; ++text) out += *text == u'\\' ? '/' : static_cast<char>(*text);
  return out;
}

// NextFatFile is called until it delivers an empty name, which marks the end of the walk. Each
// path must start with "C:/". A cap of 10000 visits stops a walk that would otherwise never end.
std::vector<Visit> Walk() {
  std::vector<Visit> visits;
  for (;;) {
    EXPECT_TRUE(NextFatFile());
    if (VolData.cFileName[0] == 0) break;
    std::string path = Narrow(VolData.cFileName);
    EXPECT_EQ(path.rfind("C:/", 0), 0u) << path;
    // substr(2) drops "C:" and keeps the leading slash, and folders gain a trailing slash as mdir
    // writes them: "C:/Sub Dir" becomes "/Sub Dir/".
    path = path.substr(2) + (VolData.bDirectory ? "/" : "");
    visits.push_back({path, VolData.StartingLcn, VolData.FileSize, llParentChain});
    if (visits.size() > 10000) break;
  }
  return visits;
}

std::vector<std::string> Paths(const std::vector<Visit>& visits) {
  std::vector<std::string> paths;
  for (const Visit& v : visits) paths.push_back(v.path);
  return paths;
}

// Every path is upper-cased so that the walk's names and mdir's compare equal whatever case each
// of them shows.
std::vector<std::string> Folded(std::vector<std::string> paths) {
  for (std::string& path : paths) {
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::toupper(c); });
  }
  return paths;
}

class DirectoryWalk : public FatProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(DirectoryWalk, VisitsWhatMdirListsWithTheSamePaths) {
  Format(GetParam());
  PutFatFile(Image(), "README.TXT", "read me");
  PutFatFile(Image(), "A long file name with spaces.text", "long");
  MakeFatFolder(Image(), "Sub Dir");
  MakeFatFolder(Image(), "Sub Dir/Deeper Still");
  MakeFatFolder(Image(), "Sub Dir/Deeper Still/D3");
  MakeFatFolder(Image(), "Sub Dir/Deeper Still/D3/D4");
  PutFatFile(Image(), "Sub Dir/Deeper Still/D3/D4/bottom.bin", Pattern(3000, 5));
  PutFatFile(Image(), "Sub Dir/Gone.txt", "deleted");
  PutFatFile(Image(), "Sub Dir/Empty file", "");
  MakeFatFolder(Image(), "Crowded");
  // Sixty long-named files take 3 entries each (two long-name parts and one short entry), so 60 ×
  // 96 = 5760 bytes. That makes Crowded's directory span many 512-byte clusters.
  for (int i = 0; i < 60; ++i) PutFatFile(Image(), "Crowded/File number " + std::to_string(i) + ".dat", "x");
  // The file is deleted after other entries were written after it, so its deleted entry lies
  // between live ones and must not be visited.
  DeleteFatFile(Image(), "Sub Dir/Gone.txt");
  MakeFatFolder(Image(), "Empty Folder");

  OpenAsTheProgram();
  // mdir shows a short name in the letter case its entry's case flags ask for
  // ("bottom.bin"); the program reads short names as stored (BOTTOM.BIN).
  std::vector<std::string> walked = Folded(Paths(Walk()));
  std::vector<std::string> listed = Folded(vhtest::ListFatTree(Image()));
  // std::set_difference needs sorted ranges; the two differences then name every path that only
  // one side has.
  std::sort(walked.begin(), walked.end());
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> onlyWalked, onlyListed;
  std::set_difference(walked.begin(), walked.end(), listed.begin(), listed.end(), std::back_inserter(onlyWalked));
  std::set_difference(listed.begin(), listed.end(), walked.begin(), walked.end(), std::back_inserter(onlyListed));
  EXPECT_EQ(onlyWalked, std::vector<std::string>());
  EXPECT_EQ(onlyListed, std::vector<std::string>());
  EXPECT_EQ(walked.size(), listed.size()) << "a path visited twice";
}

TEST_P(DirectoryWalk, DeliversEachFoldersEntriesBeforeEnteringItsFolders) {
  Format(GetParam());
  PutFatFile(Image(), "A", "file a");
  MakeFatFolder(Image(), "B");
  PutFatFile(Image(), "B/C", "");
  MakeFatFolder(Image(), "D");
  OpenAsTheProgram();
  // The root chain is read once the walk has started, to compare it with the parent chain of the
  // root's files.
  const LONGLONG rootChain = VolData.RootChainLcn;
  const std::vector<Visit> visits = Walk();
  // The walk delivers all of the root's entries (A, B, D) before B's contents; D is empty and adds
  // nothing.
  ASSERT_EQ(Paths(visits), (std::vector<std::string>{"/A", "/B/", "/D/", "/B/C"}));
  // "file a" is 6 bytes.
  EXPECT_EQ(visits[0].fileSize, 6);
  EXPECT_NE(visits[0].startingLcn, kNoChain);
  EXPECT_EQ(visits[0].parentChain, rootChain);
  EXPECT_EQ(visits[3].startingLcn, kNoChain) << "an empty file has no chain";
  EXPECT_EQ(visits[3].fileSize, 0);
  // C's parent chain is B's starting cluster, as B was delivered.
  EXPECT_EQ(visits[3].parentChain, visits[1].startingLcn) << "C's parent is B";
}

// The two runs are named Fat16 and Fat32.
INSTANTIATE_TEST_SUITE_P(Widths, DirectoryWalk, ::testing::Values(16, 32),
                         [](const auto& c) { return "Fat" + std::to_string(c.param); });

}  // namespace
