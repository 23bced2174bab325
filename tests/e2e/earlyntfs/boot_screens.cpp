/*
 * Builds the exact screen text a boot must show from catalogue texts, filling in each text's
 * single printf conversion, and splits machine boot output into one screen per boot plus a summary
 * line. Text fetches a catalogue entry, Format parses its first conversion with FindConversion and
 * pads the value through Fill, and the screen builders join these in the order the program prints
 * them.
 */
#include "boot_screens.h"

#include <cstdio>
#include <map>
#include <stdexcept>

#include "catalogue_texts.h"
#include "text/utf.h"

namespace vhtest::e2e {
namespace {

// A printf conversion of a catalogue text: %[0][width][l]{c,d,s,x}.
struct Conversion {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool zeroPad = false;
  std::size_t width = 0;
  char letter = 0;
};

// Parses only the first '%': for "%08lx" it gives zeroPad true, width 8 and letter x; a text with
// no '%' throws.
Conversion FindConversion(const std::string& text) {
  Conversion c;
  c.begin = text.find('%');
  if (c.begin == std::string::npos) throw std::logic_error("no conversion in: " + text);
  std::size_t at = c.begin + 1;
  if (text[at] == '0') {
    c.zeroPad = true;
    ++at;
  }
  while (text[at] >= '0' && text[at] <= '9') c.width = c.width * 10 + static_cast<std::size_t>(text[at++] - '0');
  if (text[at] == 'l') ++at;
  c.letter = text[at];
  c.end = at + 1;
  return c;
}

std::string Fill(const std::string& text, const Conversion& c, std::string value) {
  // Pads on the left up to the width, with zeros only when the conversion asks for them: width 5
  // and "42" give "   42".
  if (value.size() < c.width) value.insert(0, c.width - value.size(), c.zeroPad ? '0' : ' ');
  return text.substr(0, c.begin) + value + text.substr(c.end);
}

}  // namespace

std::string Text(ULONG id) {
  // The catalogue is loaded once; entries that hold null count as missing.
  static const std::map<ULONG, const char16_t*> catalogue = vhtest::catalogues::NtfsCatalogue();
  auto found = catalogue.find(id);
  if (found == catalogue.end() || found->second == nullptr) {
    throw std::logic_error("no fixed catalogue text " + std::to_string(id));
  }
  return vh::Utf16ToUtf8(found->second);
}

std::string Format(ULONG id, std::int64_t number) {
  const std::string text = Text(id);
  const Conversion c = FindConversion(text);
  char digits[16];
  // Keeps the low 32 bits: -1 formats as "ffffffff" for x and as "-1" for d.
  if (c.letter == 'x') {
    std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(static_cast<std::uint32_t>(number)));
  } else if (c.letter == 'd') {
    std::snprintf(digits, sizeof digits, "%d", static_cast<int>(static_cast<std::int32_t>(number)));
  } else {
    throw std::logic_error("text " + std::to_string(id) + " takes no number");
  }
  return Fill(text, c, digits);
}

std::string Format(ULONG id, const std::string& value) {
  const std::string text = Text(id);
  const Conversion c = FindConversion(text);
  // Only %s and %c take text; the value is placed as given and padded to the width.
  if (c.letter != 's' && c.letter != 'c') throw std::logic_error("text " + std::to_string(id) + " takes no text");
  return Fill(text, c, value);
}

std::string Confirmation(const std::vector<int>& lastSecondShown) {
  std::string screen = Format(37, "C");
  for (int last : lastSecondShown) {
    screen += Text(38);
    // Counts down inclusively, so {10} shows only 10 and {8} shows 10, 9 and 8; each question ends
    // with a line end.
    for (int seconds = 10; seconds >= last; --seconds) screen += Format(35, seconds);
    screen += "\n";
  }
  return screen;
}

std::string KeyboardNote() {
  std::string note = "ULIB: Unable to open keyboard device, status=0xc0000034.\n" + Text(39);
  // Texts 192 to 200 follow in order.
  for (ULONG id = 192; id <= 200; ++id) note += Text(id);
  return note;
}

std::string VolumeDataTable(const VolumeTable& t) {
  return Format(3, "C") + Text(4) + Format(5, t.bytesPerSector) + Format(6, t.bytesPerCluster) +
         Format(7, t.sectorsPerCluster) + Format(8, t.totalClusters) + Format(9, t.bytesPerRecord) +
         Format(10, t.bitmapStartLcn) + Format(11, t.bitmapExtents) + Format(12, t.bitmapClusters) +
         Format(13, t.bitmapSize) + Format(14, t.totalFileRecords) + Format(15, t.mftStartLcn) +
         Format(16, t.mftZoneStart) + Format(17, t.mftZoneEnd) + Format(18, t.mftStartOffset);
}

std::string EscNotice() { return Text(40) + Text(41); }

Boots SplitBoots(int exitStatus, const std::string& output) {
  Boots boots;
  boots.exitStatus = exitStatus;
  boots.output = output;
  // Each boot begins with a line "--- boot N ---"; the last line sums them up.
  std::vector<std::size_t> starts;
  // A boot starts at "--- " at the very beginning or right after a line end; the last such start
  // is the summary, not a boot.
  for (std::size_t at = output.find("--- "); at != std::string::npos; at = output.find("\n--- ", at + 1)) {
    starts.push_back(at == 0 ? 0 : at + 1);
  }
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
    const std::string boot = output.substr(starts[i], starts[i + 1] - starts[i]);
    const std::size_t entry = boot.find("\n[EarlyNtfs ");
    // The screen is everything after the "]\n" that closes the EarlyNtfs entry line; a boot
    // without that entry yields an empty screen.
    const std::size_t screen = entry == std::string::npos ? std::string::npos : boot.find("]\n", entry);
    boots.screens.push_back(screen == std::string::npos ? "" : boot.substr(screen + 2));
  }
  if (!starts.empty()) {
    boots.summary = output.substr(starts.back());
    // The trailing line end is dropped so the summary compares equal to kWentOn or kRestartedOnce.
    if (!boots.summary.empty() && boots.summary.back() == '\n') boots.summary.pop_back();
  }
  return boots;
}

}  // namespace vhtest::e2e
