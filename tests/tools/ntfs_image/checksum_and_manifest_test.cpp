// The checker's SHA-256 against the published test vectors, and its
// manifest text with awkward names and damaged lines.
#include <gtest/gtest.h>

#include <sstream>

#include "manifest.h"
#include "sha256.h"

namespace {

using vh::ntfs_check::Manifest;
using vh::ntfs_check::ReadManifest;
using vh::ntfs_check::Sha256;
using vh::ntfs_check::WriteManifest;

struct DigestCase {
  std::string message;
  std::size_t piece;  // fed in pieces of this size, to cross the 64-byte blocks unevenly
  std::string digest;
};

void PrintTo(const DigestCase& c, std::ostream* out) { *out << c.message.size() << " bytes"; }

class Sha256Vectors : public testing::TestWithParam<DigestCase> {};

TEST_P(Sha256Vectors, MatchPublishedDigest) {
  const DigestCase& c = GetParam();
  Sha256 digest;
  for (std::size_t at = 0; at < c.message.size(); at += c.piece) {
    const std::string piece = c.message.substr(at, c.piece);
    digest.Update(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
  }
  EXPECT_EQ(digest.FinishHex(), c.digest);
}

INSTANTIATE_TEST_SUITE_P(
    Fips180, Sha256Vectors,
    testing::Values(
        DigestCase{"", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        DigestCase{"abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        DigestCase{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 7,
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        DigestCase{std::string(1000000, 'a'), 997,
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}));

TEST(Manifest, AwkwardNamesSurviveTheTextForm) {
  Manifest manifest;
  manifest["/"] = {true, {}};
  manifest["/tab\there"] = {false, {{"", {3, std::string(64, 'a')}}, {"new\nline", {0, std::string(64, 'b')}}}};
  manifest["/back\\slash \xc3\xa9t\xc3\xa9"] = {true, {{"cr\r", {12, std::string(64, 'c')}}}};
  std::ostringstream text;
  WriteManifest(manifest, text);
  std::istringstream in(text.str());
  std::string error;
  auto read = ReadManifest(in, error);
  ASSERT_TRUE(read.has_value()) << error;
  ASSERT_EQ(read->size(), manifest.size());
  for (const auto& [path, file] : manifest) {
    ASSERT_EQ(read->count(path), 1u) << path;
    const auto& again = read->at(path);
    EXPECT_EQ(again.isDirectory, file.isDirectory);
    ASSERT_EQ(again.streams.size(), file.streams.size());
    for (const auto& [name, stream] : file.streams) {
      EXPECT_EQ(again.streams.at(name).size, stream.size);
      EXPECT_EQ(again.streams.at(name).sha256, stream.sha256);
    }
  }
}

class DamagedManifest : public testing::TestWithParam<std::string> {};

TEST_P(DamagedManifest, IsRefusedWithTheLine) {
  std::istringstream in(GetParam());
  std::string error;
  EXPECT_FALSE(ReadManifest(in, error).has_value());
  EXPECT_FALSE(error.empty());
}

const std::string kDigest(64, 'f');

INSTANTIATE_TEST_SUITE_P(
    Lines, DamagedManifest,
    testing::Values("", "not a manifest\n", "ntfs-check manifest 1\nfile\tno-slash\n",
                    "ntfs-check manifest 1\nstream\t/orphan\t\t1\t" + kDigest + "\n",
                    "ntfs-check manifest 1\nfile\t/a\nstream\t/a\t\t-1\t" + kDigest + "\n",
                    "ntfs-check manifest 1\nfile\t/a\nstream\t/a\t\t12\tshort\n",
                    "ntfs-check manifest 1\nfile\t/a\nfile\t/a\n", "ntfs-check manifest 1\nfile\t/bad\\qescape\n",
                    "ntfs-check manifest 1\nlink\t/a\n"));

}  // namespace
