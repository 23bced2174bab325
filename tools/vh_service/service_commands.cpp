/*
 * Reads the two payloads the service acts on, both as little-endian UTF-16 text: the computer name
 * at a fixed byte offset in a connect block, and the volume path at the start of a job request.
 */
#include "service_commands.h"

namespace vh::service {
namespace {

constexpr std::size_t kComputerNameAt = 210;

// The wide text at a byte offset, up to its terminator or the payload's end.
std::u16string WideText(const Bytes& payload, std::size_t at) {
  std::u16string text;
  // Stops at a zero character. An odd last byte is dropped, and an offset past the end gives empty
  // text.
  for (std::size_t i = at; i + 1 < payload.size(); i += 2) {
    char16_t c = static_cast<char16_t>(payload[i] | (payload[i + 1] << 8));
    if (c == 0) break;
    text += c;
  }
  return text;
}

}  // namespace

std::u16string ConnectComputerName(const Bytes& payload) { return WideText(payload, kComputerNameAt); }

// Example: "\\.\c:\-BO" gives 'C' with bootTime true. "\\.\C:\" gives false, and any other text
// after the root gives nothing.
std::optional<JobRequest> ReadJobRequest(const Bytes& payload) {
  std::u16string text = WideText(payload, 0);
  const std::u16string prefix = u"\\\\.\\";
  if (text.size() < 7 || text.compare(0, prefix.size(), prefix) != 0 || text[5] != u':' || text[6] != u'\\') {
    return std::nullopt;
  }
  char16_t letter = text[4];
  if (letter >= u'a' && letter <= u'z') letter = static_cast<char16_t>(letter - u'a' + u'A');
  if (letter < u'A' || letter > u'Z') return std::nullopt;
  std::u16string rest = text.substr(7);
  if (!rest.empty() && rest != u"-BO") return std::nullopt;
  return JobRequest{static_cast<char>(letter), !rest.empty()};
}

}  // namespace vh::service
