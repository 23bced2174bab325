// The checker's SHA-256 against the published test vectors, its digests
// made on worker threads, and its manifest text with awkward names, the walk order, and damaged or cut texts.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "digest_pool.h"
#include "manifest.h"
#include "path_order.h"
#include "sha256.h"

namespace {

using vh::ntfs_check::ComparePaths;
using vh::ntfs_check::DigestPool;
using vh::ntfs_check::ManifestEntry;
using vh::ntfs_check::ManifestReader;
using vh::ntfs_check::ManifestWriter;
using vh::ntfs_check::Sha256;

// One published message and its expected lowercase hex digest, fed to Sha256 in slices of piece
// bytes; the 56-byte message with piece 7 takes eight Update calls, and the million 'a's with
// piece 997 take 1003 full slices plus a last one of 9 bytes.
struct DigestCase {
  std::string message;
  std::size_t piece;  // fed in pieces of this size, to cross the 64-byte blocks unevenly
  std::string digest;
};

// Names a case by its length alone, so a failing million-byte case does not print its whole
// message.
void PrintTo(const DigestCase& c, std::ostream* out) { *out << c.message.size() << " bytes"; }

class Sha256Vectors : public testing::TestWithParam<DigestCase> {};

TEST_P(Sha256Vectors, MatchPublishedDigest) {
  const DigestCase& c = GetParam();
  Sha256 digest;
  // For the empty message this loop never runs, so FinishHex is reached with no Update at all.
  for (std::size_t at = 0; at < c.message.size(); at += c.piece) {
    // substr clamps the last slice to what is left of the message.
    const std::string piece = c.message.substr(at, c.piece);
    digest.Update(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
  }
  EXPECT_EQ(digest.FinishHex(), c.digest);
}

INSTANTIATE_TEST_SUITE_P(
    Fips180, Sha256Vectors,
    testing::Values(DigestCase{"", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
                    DigestCase{"abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
                    DigestCase{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 7,
                               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
                    DigestCase{std::string(1000000, 'a'), 997,
                               "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}));

// Streams fed side by side, in pieces of many sizes, through pools whose
// bound is smaller than one piece: each digest is the stream's own, and a
// piece larger than the bound still goes through.
TEST(DigestPoolDigests, EachStreamGetsItsOwnDigestWhateverTheBound) {
  // Each case sets the worker count and the bound on waiting bytes given to the pool.
  struct Case {
    const char* title;
    unsigned workers;
    std::size_t maxWaitingBytes;
  };
  // The third case's bound of 100 bytes is below the 333-byte pieces, so a single Add already
  // exceeds it.
  const Case cases[] = {{"one worker", 1, 1 << 20}, {"three workers", 3, 1 << 20}, {"a bound below a piece", 2, 100}};
  for (const auto& c : cases) {
    std::vector<std::string> messages;
    for (std::size_t i = 0; i < 40; ++i) {
      // Lengths are i * 997 % 5000: stream 0 is empty, stream 1 has 997 bytes, stream 5 has 4985
      // and stream 6 wraps to 982, so every length stays below the 5000 the feeding loop covers.
      std::string message(i * 997 % 5000, '\0');
      // Bytes depend on both k and i, so no two non-empty streams share their content.
      for (std::size_t k = 0; k < message.size(); ++k) message[k] = static_cast<char>(k * 31 + i);
      messages.push_back(message);
    }
    DigestPool pool(c.workers, c.maxWaitingBytes);
    std::vector<std::shared_ptr<DigestPool::Stream>> streams;
    // All 40 streams are started before any data goes in, so every one of them is open at once.
    for (std::size_t i = 0; i < messages.size(); ++i) streams.push_back(pool.Start());
    // Piece k of every stream before piece k + 1 of any.
    for (std::size_t at = 0; at < 5000; at += 333) {
      for (std::size_t i = 0; i < messages.size(); ++i) {
        if (at >= messages[i].size()) continue;
        const std::string piece = messages[i].substr(at, 333);
        // Stream 0 never reaches this line, so its Finish runs on a stream that got no data.
        pool.Add(streams[i], std::vector<std::uint8_t>(piece.begin(), piece.end()));
      }
    }
    std::vector<std::future<std::string>> digests;
    // Every stream is finished before any future is read, so the workers may complete them in any
    // order.
    for (auto& stream : streams) digests.push_back(pool.Finish(stream));
    for (std::size_t i = 0; i < messages.size(); ++i) {
      // The reference digest comes from one Update on this thread, with no pool involved.
      Sha256 alone;
      alone.Update(std::span(reinterpret_cast<const std::uint8_t*>(messages[i].data()), messages[i].size()));
      // get blocks until that stream's digest is ready.
      EXPECT_EQ(digests[i].get(), alone.FinishHex()) << c.title << ", stream " << i;
    }
  }
}

// Every entry of the text, or the reader's error.
std::vector<ManifestEntry> ReadAll(const std::string& text, std::string& error) {
  // Next returns an empty value both at the end of the text and when it refuses a line; only error
  // tells the two apart.
  std::istringstream in(text);
  ManifestReader reader(in);
  std::vector<ManifestEntry> entries;
  while (auto entry = reader.Next(error)) entries.push_back(std::move(*entry));
  return entries;
}

TEST(Manifest, AwkwardNamesSurviveTheTextForm) {
  // Fields run path, directory flag, streams, times and attributes; the cases cover a backslash,
  // non-ASCII bytes, a tab in a path, an empty stream name, CR and LF in stream names, a time at
  // the largest int64 and a time of -1.
  const std::vector<ManifestEntry> written = {
      {"/", true, {}, {1, 2, 3, 4}, 0x10000016},
      {"/back\\slash \xc3\xa9t\xc3\xa9", true, {{"cr\r", {12, std::string(64, 'c')}}}, {0, 0, 0, 0}, 0},
      {"/tab\there",
       false,
       {{"", {3, std::string(64, 'a')}}, {"new\nline", {0, std::string(64, 'b')}}},
       {134774LL * 864'000'000'000, 9'223'372'036'854'775'807, -1, 5},
       0xffffffff},
      {"/tab\there/end", false, {}, {132'000'000'000'000'000, 132'000'000'000'000'001, 7, 8}, 0x20}};
  std::ostringstream text;
  ManifestWriter writer(text);
  for (const ManifestEntry& entry : written) writer.Write(entry);
  // Without Finish the reader refuses the text, as the NoClosingLine case shows.
  writer.Finish();
  std::string error;
  const std::vector<ManifestEntry> read = ReadAll(text.str(), error);
  // Stops here when the reader refused the text, before any field is compared.
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_EQ(read.size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(read[i].path, written[i].path);
    EXPECT_EQ(read[i].isDirectory, written[i].isDirectory);
    EXPECT_EQ(read[i].times, written[i].times);
    EXPECT_EQ(read[i].attributes, written[i].attributes);
    ASSERT_EQ(read[i].streams.size(), written[i].streams.size());
    // Streams are matched by name, so their order in the text does not matter.
    for (const auto& [name, stream] : written[i].streams) {
      EXPECT_EQ(read[i].streams.at(name).size, stream.size);
      EXPECT_EQ(read[i].streams.at(name).sha256, stream.sha256);
    }
  }
}

// The walk's order: a directory's contents come before a sibling that sorts
// after the directory's name but before its name and a slash.
TEST(Manifest, PathsFollowTheWalkOrder) {
  // "/a/z" and "/a/z/deeper" must come before "/a b" and "/a-b", although ' ' and '-' are lower
  // bytes than '/', so a plain byte comparison would put "/a b" first; "/a0" comes after, since
  // '0' is above '/'.
  const std::vector<std::string> ordered = {"/", "/A", "/a", "/a/z", "/a/z/deeper", "/a b", "/a-b", "/a0", "/b"};
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    for (std::size_t j = 0; j < ordered.size(); ++j) {
      // Every pair is compared both ways, including each path with itself, so only equal paths may
      // compare equal.
      const int order = ComparePaths(ordered[i], ordered[j]);
      EXPECT_EQ(order < 0, i < j) << ordered[i] << " against " << ordered[j];
      EXPECT_EQ(order == 0, i == j) << ordered[i] << " against " << ordered[j];
    }
  }
}

struct DamagedText {
  std::string name;
  std::string text;
  std::string error;  // part of the reader's message
};

// Tests are named by case name, not by the manifest text.
void PrintTo(const DamagedText& c, std::ostream* out) { *out << c.name; }

class DamagedManifest : public testing::TestWithParam<DamagedText> {};

TEST_P(DamagedManifest, IsRefusedWithTheLine) {
  std::string error;
  // The entries are discarded; only the reader's message is checked.
  ReadAll(GetParam().text, error);
  EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
}

// Form 3 is the current one; forms 1 and 2 are expected to be refused as older.
const std::string kHeader = "ntfs-check manifest 3\n";
// Four times, then attributes as eight hex digits; AttributesTooLong gives nine.
const std::string kTimes = "\t1\t2\t3\t4\t00000020";  // the times and attributes of an entry line
// A digest of full length, 64 hex characters; ShortDigest gives fewer.
const std::string kDigest(64, 'f');

INSTANTIATE_TEST_SUITE_P(
    Lines, DamagedManifest,
    testing::Values(
        DamagedText{"Empty", "", "not an ntfs-check manifest"},
        DamagedText{"NoHeader", "not a manifest\n", "not an ntfs-check manifest"},
        DamagedText{"OlderForm", "ntfs-check manifest 1\nfile\t/a" + kTimes + "\n", "older ntfs-check"},
        DamagedText{"FormWithoutTimes", "ntfs-check manifest 2\nfile\t/a\n", "older ntfs-check"},
        DamagedText{"EntryWithoutTimes", kHeader + "file\t/a\nend\t1\n", "line 2 is malformed"},
        DamagedText{"TimeNotANumber", kHeader + "file\t/a\t1\t2x\t3\t4\t00000020\nend\t1\n", "line 2 is malformed"},
        DamagedText{"AttributesNotHex", kHeader + "file\t/a\t1\t2\t3\t4\t0000002g\nend\t1\n", "line 2 is malformed"},
        DamagedText{"AttributesTooLong", kHeader + "file\t/a\t1\t2\t3\t4\t000000020\nend\t1\n", "line 2 is malformed"},
        DamagedText{"PathWithoutSlash", kHeader + "file\tno-slash" + kTimes + "\nend\t1\n", "line 2 is malformed"},
        DamagedText{"StreamWithoutFile", kHeader + "stream\t/orphan\t\t1\t" + kDigest + "\nend\t0\n",
                    "line 2 is malformed"},
        DamagedText{
            "StreamOfAnotherFile",
            kHeader + "file\t/a" + kTimes + "\nfile\t/b" + kTimes + "\nstream\t/a\t\t1\t" + kDigest + "\nend\t2\n",
            "line 4 is malformed"},
        DamagedText{"NegativeSize", kHeader + "file\t/a" + kTimes + "\nstream\t/a\t\t-1\t" + kDigest + "\nend\t1\n",
                    "line 3 is malformed"},
        DamagedText{"ShortDigest", kHeader + "file\t/a" + kTimes + "\nstream\t/a\t\t12\tshort\nend\t1\n",
                    "line 3 is malformed"},
        DamagedText{"StreamTwice",
                    kHeader + "file\t/a" + kTimes + "\nstream\t/a\t\t1\t" + kDigest + "\nstream\t/a\t\t1\t" + kDigest +
                        "\nend\t1\n",
                    "line 4 is malformed"},
        DamagedText{"FileTwice", kHeader + "file\t/a" + kTimes + "\nfile\t/a" + kTimes + "\nend\t2\n",
                    "line 3 is out of order or repeated"},
        DamagedText{"OutOfOrder",
                    kHeader + "dir\t/a" + kTimes + "\nfile\t/a b" + kTimes + "\nfile\t/a/z" + kTimes + "\nend\t3\n",
                    "line 4 is out of order or repeated"},
        DamagedText{"BadEscape", kHeader + "file\t/bad\\qescape" + kTimes + "\nend\t1\n", "line 2 is malformed"},
        DamagedText{"UnknownKind", kHeader + "link\t/a" + kTimes + "\nend\t1\n", "line 2 is malformed"},
        DamagedText{"NoClosingLine", kHeader + "dir\t/" + kTimes + "\nfile\t/a" + kTimes + "\n",
                    "without its closing line"},
        DamagedText{"CutInALine", kHeader + "dir\t/" + kTimes + "\nfile\t/a" + kTimes + "\nstream\t/a\t\t1\tfff",
                    "line 4 is cut short"},
        DamagedText{"CutAfterTheHeader", "ntfs-check manifest 3", "line 1 is cut short"},
        DamagedText{"LinesLostBeforeTheEnd", kHeader + "dir\t/" + kTimes + "\nend\t2\n",
                    "closes 2 entries but 1 came before it"},
        DamagedText{"TextAfterTheEnd", kHeader + "dir\t/" + kTimes + "\nend\t1\nfile\t/a" + kTimes + "\n",
                    "line 4 follows the closing line"}),
    [](const auto& tested) { return tested.param.name; });

}  // namespace
