// Reading and writing whole files for the tools.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vh::tools {

// The file's bytes, or nullopt with error set to a message naming the file.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::string& error);

// Writes the file through a temporary beside it and a rename, so a reader
// never sees half a file. False with error set on failure.
bool WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error);
bool WriteWholeFile(const std::string& path, const std::string& text, std::string& error);

}  // namespace vh::tools
