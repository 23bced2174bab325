/*
 * Gives each test a private temporary folder that is removed with all its contents on destruction.
 * Also provides whole-file helpers: reads that report failure with an empty result, and
 * comparisons that read both sides in 1 MiB pieces rather than holding a second copy in memory.
 */
#include "temp_folder.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

namespace vhtest {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  // mkdtemp replaces the six X's in place, so the string becomes the new folder's path.
  std::string pattern = (fs::temp_directory_path() / "vhtest-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Errors are ignored so the destructor never throws.
  fs::remove_all(path_, ignored);
}

// Read in one piece: tests compare whole images, and a stream copy through a
// growing string costs seconds for each of them.
std::string ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  // The file is opened at its end, so tellg gives the size to allocate. The resize to gcount trims
  // the string if fewer bytes were read.
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::string ReadFileRange(const fs::path& path, std::uint64_t offset, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  if (!in || !in.seekg(static_cast<std::streamoff>(offset))) return {};
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

void WriteFileBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

namespace {

constexpr std::size_t kComparedPiece = 1 << 20;

// Reads the next piece into `piece`; its size says how much was read.
bool NextPiece(std::ifstream& in, std::string& piece) {
  piece.resize(kComparedPiece);
  in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
  piece.resize(static_cast<std::size_t>(in.gcount()));
  return !piece.empty();
}

}  // namespace

bool FileHoldsBytes(const fs::path& path, const std::string& bytes) {
  std::error_code error;
  // Sizes are compared first, so a file of another length, or one that cannot be stat'ed, fails
  // without being read.
  if (fs::file_size(path, error) != bytes.size() || error) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string piece;
  std::size_t at = 0;
  while (NextPiece(in, piece)) {
    // Each piece is compared with the expected bytes at the same offset.
    if (bytes.compare(at, piece.size(), piece) != 0) return false;
    at += piece.size();
  }
  // Fails a file that ends short of the size that was stat'ed.
  return at == bytes.size();
}

bool SameFileBytes(const fs::path& a, const fs::path& b) {
  std::error_code errorA;
  std::error_code errorB;
  if (fs::file_size(a, errorA) != fs::file_size(b, errorB) || errorA || errorB) return false;
  std::ifstream inA(a, std::ios::binary);
  std::ifstream inB(b, std::ios::binary);
  if (!inA || !inB) return false;
  std::string pieceA;
  std::string pieceB;
  for (;;) {
    const bool moreA = NextPiece(inA, pieceA);
    const bool moreB = NextPiece(inB, pieceB);
    if (pieceA != pieceB) return false;
    // Only reached with equal pieces, so both files end together; the loop stops at the first
    // empty pair.
    if (!moreA || !moreB) return moreA == moreB;
  }
}

}  // namespace vhtest
