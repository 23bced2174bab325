// The table of the last files on the disk: the 50 files with the highest
// first clusters, in ascending order, a later file winning a tie.
#include <algorithm>
#include <random>
#include <vector>

#include "progress_fixture.h"
#include "text/utf.h"

namespace vhtest::progress {
namespace {

// Holds one table row, given by its first cluster and the name it was entered with.
struct Entry {
  LONGLONG lcn;
  std::string name;
  bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& e) { return out << e.lcn << ":" << e.name; }

class LastFilesTable : public ProgressTest {
 protected:
  // Room for kLast50Entries LAST_50 rows is allocated here and freed in the destructor, and the
  // handle and pointer are then cleared.
  LastFilesTable() {
    EXPECT_TRUE(AllocateMemory(static_cast<DWORD>(kLast50Entries * sizeof(LAST_50)), &hLast50, &plLast50));
  }
  ~LastFilesTable() override {
    GlobalFree(hLast50);
    hLast50 = nullptr;
    plLast50 = nullptr;
  }

  // Enters the files in order, named by their place in it.
  static std::vector<Entry> Enter(const std::vector<LONGLONG>& lcns) {
    std::vector<Entry> files;
    for (LONGLONG lcn : lcns) {
      // Files are named "C:\f0", "C:\f1" and so on, so a name shows where its file came in the
      // entry order.
      files.push_back({lcn, "C:\\f" + std::to_string(files.size())});
      EnterLastFile(lcn, vh::Utf8ToUtf16(files.back().name).c_str());
    }
    return files;
  }
  static std::vector<Entry> Table() {
    std::vector<Entry> table;
    // Reads the lLast50 filled rows in table order.
    for (LONG i = 0; i < lLast50; ++i)
      table.push_back({plLast50[i].StartingLcn, vh::Utf16ToUtf8(plLast50[i].cFileName)});
    return table;
  }
};

// What the table must hold: in the order of first cluster, and of entry
// among equal first clusters, the last 50 files.
std::vector<Entry> Highest50(std::vector<Entry> files) {
  // stable_sort keeps entry order among equal clusters. Erasing from the front then drops the
  // earlier of any tied files, so a later file wins a tie.
  std::stable_sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) { return a.lcn < b.lcn; });
  if (files.size() > kLast50Entries) files.erase(files.begin(), files.end() - kLast50Entries);
  return files;
}

std::vector<LONGLONG> Range(LONGLONG first, LONGLONG count, LONGLONG step) {
  std::vector<LONGLONG> lcns;
  // For example, Range(500, 50, -7) gives 500, 493, down to 157, and a step of 0 repeats the first
  // value count times.
  for (LONGLONG i = 0; i < count; ++i) lcns.push_back(first + i * step);
  return lcns;
}

std::vector<LONGLONG> Shuffled(std::vector<LONGLONG> lcns, unsigned seed) {
  std::shuffle(lcns.begin(), lcns.end(), std::mt19937(seed));
  return lcns;
}

std::vector<LONGLONG> Concat(std::vector<LONGLONG> a, const std::vector<LONGLONG>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(LastFilesTable, TheTableKeepsTheFiftyHighestFirstClustersInOrder) {
  struct Case {
    const char* name;
    std::vector<LONGLONG> lcns;
  };
  // For example, Range(100, 50, 2) fills the table with 100 to 198. A new 100 then pushes out the
  // old 100, because the later file wins the tie.
  const Case cases[] = {
      {"one file", {77}},
      {"fewer than 50, any order", Shuffled(Range(100, 37, 3), 1)},
      {"exactly 50, descending", Range(500, 50, -7)},
      {"51 ascending: the lowest leaves", Range(10, 51, 1)},
      {"200 descending: later files are lower", Range(1000, 200, -1)},
      {"200 ascending: each goes after the last", Range(0, 200, 5)},
      {"full, then one in the middle", Concat(Range(0, 50, 2), {31})},
      {"full, then one below all", Concat(Range(100, 50, 2), {99})},
      {"full, then one equal to the lowest", Concat(Range(100, 50, 2), {100})},
      {"full, then one equal to the highest", Concat(Range(100, 50, 2), {198})},
      {"ties while there is room", {5, 5, 3, 5, 9, 3}},
      {"many ties at the cut", Concat(Range(40, 60, 0), Range(40, 10, 0))},
      {"random with repeats", Shuffled(Concat(Range(0, 150, 1), Range(100, 80, 1)), 7)},
      {"random, many", Shuffled(Range(3, 1000, 13), 11)},
  };
  for (const Case& c : cases) {
    // The row count is cleared for each case, and the same allocated rows are reused.
    lLast50 = 0;
    const std::vector<Entry> files = Enter(c.lcns);
    EXPECT_EQ(Table(), Highest50(files)) << c.name;
  }
}

// The rows are listed by ascending cluster, not by entry order. Each cluster is printed as 8 hex
// digits of its low 32 bits, so 0x123456789 appears as 0x23456789.
TEST_F(LastFilesTable, TheReportListsTheTableInAscendingOrder) {
  lLast50 = 0;
  Enter({0x2345, 0x10, 0x123456789LL});
  StartScreen();
  ShowLastFiles();
  const std::string report =
      "\n\nThe last files on the disk are:\n"
      "@LCN 0x00000010: C:\\f1\n"
      "@LCN 0x00002345: C:\\f0\n"
      "@LCN 0x23456789: C:\\f2\n"
      "\n";
  EXPECT_EQ(Screen(), report);
  EXPECT_EQ(LogText(), LogForm(report));
}

TEST_F(LastFilesTable, AnOverlongPathIsCutToTheEntry) {
  lLast50 = 0;
  std::u16string path = u"C:\\" + std::u16string(kLast50Name + 100, u'p');
  EnterLastFile(5, path.c_str());
  ASSERT_EQ(lLast50, 1);
  // A path longer than the entry is stored cut to its first kLast50Name - 1 characters.
  EXPECT_EQ(std::u16string(plLast50[0].cFileName), path.substr(0, kLast50Name - 1));
}

}  // namespace
}  // namespace vhtest::progress
