/*
 * Reads and writes whole files as byte vectors, and reports failures as message strings instead of
 * exceptions.
 */
#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vh::tools {

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::string& error) {
  std::error_code code;
  // The error_code overload does not throw; if the check itself fails, opening the file reports
  // the problem instead.
  if (std::filesystem::is_directory(path, code)) {
    error = "cannot read " + path + ": it is a directory";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Reaching end of file sets eof and fail, so only bad marks a real read error.
  if (in.bad()) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  return bytes;
}

bool WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error) {
  // Writing to path.tmp and renaming it over path keeps a failed write from leaving path half
  // written.
  const std::string temporary = path + ".tmp";
  {
    // The stream is closed at the end of this scope, before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out || !out.flush()) {
      error = "cannot write " + path + ": " + std::strerror(errno);
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

bool WriteWholeFile(const std::string& path, const std::string& text, std::string& error) {
  return WriteWholeFile(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), error);
}

}  // namespace vh::tools
