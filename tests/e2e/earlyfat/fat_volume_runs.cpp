/*
 * Runs the fat-image, fat-report and fat-check tools and turns their printed output into values
 * that tests compare: counts read by regular expression, cluster pieces for each path, recorded
 * directory names, and the stage titles and closing counts on a boot screen. FatVolumeRun builds a
 * test's volume from a recipe by copying an image that is made once for each identical recipe.
 * When the recipe has a paging file, it also copies that file's registry listing into the test
 * machine. RecordManifest must run before ExpectVerified or ExpectVerifiedAfterAStop, which read
 * the manifest it writes at manifest().
 */
#include "fat_volume_runs.h"

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "fat_images.h"
#include "run_program.h"
#include "shared_made.h"
#include "sparse_copy.h"
#include "temp_folder.h"
#include "text/utf.h"

namespace vhtest::e2e {
namespace {

// Registry key from which the paging file list is read on the maker machine and under which it is
// written into the test machine.
constexpr const char* kMemoryManagement = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";

ProgramResult RunTool(const char* tool, const std::vector<std::string>& args) { return RunProgram(tool, args); }

// Returns the first capture group of the first match as a number; a missing match throws with the
// pattern and the whole output, so a changed report format fails loudly.
long long Figure(const std::string& text, const std::string& pattern) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern))) throw std::runtime_error("no '" + pattern + "' in " + text);
  return std::stoll(match[1]);
}

// Puts a backslash before each regular expression metacharacter ($& repeats the match), so
// catalogue text is matched literally: "1.5" becomes "1\.5".
std::string RegexQuoted(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

}  // namespace

FragmentationReport ReadFragmentation(const std::string& image) {
  const ProgramResult r = RunTool(FAT_REPORT_TOOL, {image});
  if (r.exitStatus != 0) throw std::runtime_error("fat-report " + image + ": " + r.out + r.err);
  FragmentationReport report;
  report.text = r.out;
  // Each figure has its own pattern; the fragmented counts repeat the text before them, so they
  // are read from the same line as their totals.
  report.files = Figure(r.out, R"(files with data on disk: (\d+))");
  report.fragmentedFiles = Figure(r.out, R"(files with data on disk: \d+, fragmented: (\d+))");
  report.directories = Figure(r.out, R"(directories with clusters: (\d+))");
  report.fragmentedDirectories = Figure(r.out, R"(directories with clusters: \d+, fragmented: (\d+))");
  report.freeClusters = Figure(r.out, R"(free space: (\d+) clusters)");
  report.freeRuns = Figure(r.out, R"(free space: \d+ clusters in (\d+) runs)");
  report.largestFreeRun = Figure(r.out, R"(the largest (\d+) clusters)");
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    // The prefix is 13 characters, so only the text after it is kept, such as "file /x: 3 pieces".
    if (line.rfind("  fragmented ", 0) == 0) report.fragmented.push_back(line.substr(13));
  }
  return report;
}

std::map<std::string, std::vector<Piece>> ReadPieces(const std::string& image) {
  // Each output line is a path, a tab, then space-separated FIRST:COUNT words.
  const ProgramResult r = RunTool(FAT_CHECK_TOOL, {"extents", image});
  if (r.exitStatus != 0) throw std::runtime_error("fat-check extents " + image + ": " + r.out + r.err);
  std::map<std::string, std::vector<Piece>> pieces;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t tab = line.find('\t');
    // Lines without a tab are skipped; a path with a tab but no words still gets an empty list.
    if (tab == std::string::npos) continue;
    std::vector<Piece>& list = pieces[line.substr(0, tab)];
    std::istringstream words(line.substr(tab + 1));
    for (std::string word; words >> word;) {
      const std::size_t colon = word.find(':');
      list.push_back(Piece{static_cast<std::uint32_t>(std::stoul(word.substr(0, colon))),
                           static_cast<std::uint32_t>(std::stoul(word.substr(colon + 1)))});
    }
  }
  return pieces;
}

bool SamePlaces(const std::map<std::string, std::vector<Piece>>& a,
                const std::map<std::string, std::vector<Piece>>& b) {
  const auto samePiece = [](const Piece& p, const Piece& q) { return p.first == q.first && p.count == q.count; };
  // Both maps iterate in path order, and the four-iterator std::equal also requires equal lengths,
  // so the result is true only when the path sets match and each path's pieces agree in order.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](const auto& x, const auto& y) {
    return x.first == y.first &&
           std::equal(x.second.begin(), x.second.end(), y.second.begin(), y.second.end(), samePiece);
  });
}

std::vector<std::string> StageTitles(const std::string& screen) {
  std::vector<std::string> titles;
  // Each search starts one past the last hit; a title runs to its newline, or to the end of the
  // screen when none follows.
  for (std::size_t at = screen.find("*** STAGE "); at != std::string::npos; at = screen.find("*** STAGE ", at + 1)) {
    titles.push_back(screen.substr(at, screen.find('\n', at) - at));
  }
  return titles;
}

std::vector<long long> ClosingCounts(const std::string& screen, ULONG id) {
  const std::string text = Text(id);
  // The text is split around its %ld, and the regex requires exactly that text with digits in
  // place of the conversion, then trailing spaces, then two line ends.
  const std::size_t conversion = text.find("%ld");
  const std::string head = text.substr(0, conversion);
  const std::string tail = text.substr(conversion + 3);
  const std::regex line(RegexQuoted(head) + R"((\d+))" + RegexQuoted(tail) + R"(( *)\n\n)");
  std::vector<long long> counts;
  for (std::sregex_iterator it(screen.begin(), screen.end(), line), end; it != end; ++it) {
    // The length leaves out the two line ends; a 77-character match is 75 columns and counts,
    // while lines with other padding are ignored.
    const std::size_t columns = it->length(0) - 2;
    if (columns == 75) counts.push_back(std::stoll((*it)[1]));
  }
  return counts;
}

std::string LogText(const std::string& utf16le) {
  std::u16string text;
  // Starts at byte 2, leaving out the first two bytes, and joins each pair low byte then high
  // byte; an odd final byte is dropped.
  for (std::size_t i = 2; i + 1 < utf16le.size(); i += 2) {
    text +=
        static_cast<char16_t>(static_cast<unsigned char>(utf16le[i]) | static_cast<unsigned char>(utf16le[i + 1]) << 8);
  }
  std::string utf8 = vh::Utf16ToUtf8(text);
  return std::regex_replace(utf8, std::regex("\r\n"), "\n");
}

void FatVolumeRun::MakeImage(const ImageRecipe& recipe) {
  // These words also form the key for SharedMade below, so tests with identical recipes share one
  // made image.
  std::vector<std::string> args{"--fat", std::to_string(recipe.fatBits), "--size", recipe.size, "--cluster",
                                recipe.cluster, "--mix", recipe.mixes};
  // Only a recipe whose mixes mention pagefile needs a maker machine and a registry listing.
  const bool paging = std::string(recipe.mixes).find("pagefile") != std::string::npos;
  std::string words = FAT_IMAGE_TOOL " create";
  for (const std::string& word : args) words += " " + word;
  // Made once a run; a paging file's registry entry is kept beside the image for each machine.
  const std::filesystem::path made = SharedMade(words, [&](const std::filesystem::path& into) {
    std::vector<std::string> create{"create", (into / "made.img").string()};
    create.insert(create.end(), args.begin(), args.end());
    if (paging) {
      const std::string maker = (into / "maker").string();
      // fat-image is given this nt5 machine through --machine, and its registry is read back
      // below; if creating the machine fails, the build returns false.
      if (RunProgram(MACHINE_COMMAND, {"create", maker, "--os", "nt5"}).exitStatus != 0) return false;
      create.insert(create.end(), {"--machine", maker});
    }
    const ProgramResult r = RunTool(FAT_IMAGE_TOOL, create);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // Without a paging file, the build succeeds exactly when fat-image did.
    if (r.exitStatus != 0 || !paging) return r.exitStatus == 0;
    const ProgramResult listed =
        RunProgram(MACHINE_COMMAND, {"reg", (into / "maker").string(), "get", kMemoryManagement, "PagingFiles"});
    // The listing is stored beside the image, so every test that reuses it can set the same value
    // without the maker machine.
    WriteFileBytes(into / "paging-files", listed.out);
    return listed.exitStatus == 0;
  });
  // Each test works on its own sparse copy, which leaves the shared image untouched for the next
  // test.
  CopySparse((made / "made.img").string(), image());
  if (!paging) return;
  std::string listed = ReadFileBytes(made / "paging-files");
  const std::string type = "REG_MULTI_SZ ";
  ASSERT_EQ(listed.rfind(type, 0), 0u) << listed;
  // Drops the "REG_MULTI_SZ " prefix and any trailing line ends, leaving only the value to pass
  // back to reg set.
  listed = listed.substr(type.size(), listed.find_last_not_of('\n') + 1 - type.size());
  const ProgramResult set =
      RunProgram(MACHINE_COMMAND, {"reg", dir(), "set", kMemoryManagement, "PagingFiles", "REG_MULTI_SZ", listed});
  ASSERT_EQ(set.exitStatus, 0) << set.err;
}

std::set<std::string> RecordedDirectories(const std::string& manifest) {
  std::set<std::string> directories;
  std::istringstream lines(ReadFileBytes(manifest));
  for (std::string line; std::getline(lines, line);) {
    // Keeps the second tab-separated field of each dir line; if no further tab follows, the rest
    // of the line is kept.
    if (line.rfind("dir\t", 0) == 0) directories.insert(line.substr(4, line.find('\t', 4) - 4));
  }
  return directories;
}

void FatVolumeRun::ScatterFreeSpace() {
  // Deleting these three files leaves holes between the data that remains, which splits the free
  // space into several runs.
  for (const char* path :
       {"Long Names/Mixed Case Name.Text", "Long Names/name with  two spaces", "interleaved/file-2.bin"}) {
    DeleteFatFile(image(), path);
  }
}

void FatVolumeRun::RecordManifest() {
  const ProgramResult recorded = RunTool(FAT_CHECK_TOOL, {"record", image(), manifest()});
  ASSERT_EQ(recorded.exitStatus, 0) << recorded.out << recorded.err;
}

void FatVolumeRun::ExpectVerified(const std::string& ignored) {
  std::vector<std::string> args{"verify", image(), manifest()};
  // The --ignore option and its value are passed only when a value is given.
  if (!ignored.empty()) args.insert(args.end(), {"--ignore", ignored});
  const ProgramResult verified = RunTool(FAT_CHECK_TOOL, args);
  EXPECT_EQ(verified.exitStatus, 0) << verified.out << verified.err;
  // A zero exit is not enough: any mention of leak in the output also fails the check.
  EXPECT_EQ(verified.out.find("leak"), std::string::npos) << verified.out;
}

void FatVolumeRun::ExpectVerifiedAfterAStop(bool mirrorMayLag) {
  const ProgramResult verified = RunTool(FAT_CHECK_TOOL, {"verify", image(), manifest()});
  // Exit status 2 stops the test at once; other nonzero statuses fall through to the line checks
  // below.
  ASSERT_NE(verified.exitStatus, 2) << verified.out << verified.err;
  std::istringstream lines(verified.out);
  for (std::string line; std::getline(lines, line);) {
    // Either of these two lines reports the mirror FAT lagging; they are accepted only when
    // mirrorMayLag is true.
    const bool lag = line.rfind("FAT copy 2 differs from copy 1, ", 0) == 0 ||
                     line == "fsck.fat: FATs differ but appear to be intact. /  Using first FAT.";
    const bool allowed = line.rfind("leak", 0) == 0 || (lag && mirrorMayLag) ||
                         line.find("as recorded; the volume is consistent") != std::string::npos;
    // Every other line of the output fails the test and is shown together with the full output.
    EXPECT_TRUE(allowed) << line << "\n" << verified.out;
  }
}

Boots FatVolumeRun::ScheduledRun(const std::vector<std::string>& words, const std::vector<std::string>& bootArgs) {
  Schedule(words);
  // The key answer y comes first, then the caller's boot arguments.
  std::vector<std::string> args{"--keys", "y"};
  args.insert(args.end(), bootArgs.begin(), bootArgs.end());
  return Boot(args);
}

}  // namespace vhtest::e2e
