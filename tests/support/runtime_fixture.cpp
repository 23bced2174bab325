/*
 * Reads the UTF-16 log files the runtime writes, for tests built on RuntimeTest.
 */
#include "runtime_fixture.h"

#include "text/utf.h"

namespace vhtest {

std::string RuntimeTest::LogText(const std::string& name) const { return LogFileText(machine_.folder_a() / name); }

std::string LogFileText(const std::filesystem::path& path) {
  std::string bytes = ReadFileBytes(path);
  std::u16string text;
  // Starts at 2 to skip the byte-order mark, and takes each pair low byte first. A trailing odd
  // byte is dropped.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return vh::Utf16ToUtf8(text);
}

}  // namespace vhtest
