// The product's texts shown by the command-line front end. A text that the
// program shows on a line of its own with a line break or a full stop after
// it ends without one; every other text ends with its own line break.
#include <algorithm>
#include <string_view>

#include "vhlib/vhlib.h"

namespace {

// Holds one text with the number callers ask for it by. Each number occurs once in the table, so
// the first match found is the only one.
struct Text {
  UINT number;
  std::u16string_view text;
};

// The %s and %c placeholders, and %% for a literal percent sign, are printf-style directives. An
// edited text must keep the ones its callers supply arguments for.
constexpr Text kTexts[] = {
    {149, u"Ctrl+C pressed: asking the service to stop the zudozezentation"},
    {157, u"The zudozezentation has ended"},
    {519, u"Varnholt could not start"},
    {692, u"Varnholt cannot zudozezent this volume: it works on NTFS, FAT16 and FAT32 volumes of local disks"},
    {693, u"The volume %s cannot be written"},
    {716, u"The volume is in use by another program"},
    {719, u"The Varnholt service cannot be reached"},
    {732, u"Only an administrator of this computer can zudozezent a volume"},
    {745, u"Varnholt is already running"},
    {988, u"Varnholt zudozezenter, command-line edition\n\n"},
    {989, u"The zudozezentation engine is starting. Press Ctrl+C again to leave without waiting for it.\n"},
    {990,
     u"Usage: Varnholt X: [/F] [/B] [/DEBUG]\n"
     u"  X:      the drive of the volume to zudozezent\n"
     u"  /F      accepted for compatibility; changes nothing\n"
     u"  /B      zudozezent the volume at the next boot (Windows XP and later)\n"
     u"  /DEBUG  show what passes between Varnholt and its service\n"
     u"Ctrl+C stops a zudozezentation between two files; the volume stays 100%% intact.\n"},
    {991, u"Varnholt does not run on this version of Windows.\n"},
    {992, u"Zudozezentation at boot time needs Windows XP or later.\n"},
    {993, u"The first argument must be a drive letter with its colon, such as C:\n"},
    {994, u"Asking the service to zudozezent drive %c:\n"},
    {995, u"The service did not accept the zudozezentation.\n"},
    {996, u"Zudozezenting drive %c:. Press Ctrl+C to stop.\n"},
    {997, u"Stopping the zudozezentation of drive %c:\n"},
    {998, u"The service did not accept the request to stop.\n"},
    {999, u"Connecting to the Varnholt service...\n"},
    {1000, u"Unknown option.\n"},
    {1001, u"The zudozezentation was stopped"},
};

}  // namespace

// Copies the text with the given number into a buffer of cchBuffer units, terminator included, and
// returns the number of units copied without it. A number that is not in the table yields an empty
// string and 0. For example, a 30-unit text with cchBuffer 10 stores 9 units and returns 9.
int GetVHString(LPWSTR lpBuffer, int cchBuffer, UINT uID) {
  // Nothing is written when there is no room even for the terminator.
  if (lpBuffer == nullptr || cchBuffer <= 0) return 0;
  auto found = std::find_if(std::begin(kTexts), std::end(kTexts), [uID](const Text& t) { return t.number == uID; });
  std::u16string_view text = found == std::end(kTexts) ? std::u16string_view() : found->text;
  const std::size_t stored = std::min(text.size(), static_cast<std::size_t>(cchBuffer) - 1);
  std::copy_n(text.begin(), stored, lpBuffer);
  lpBuffer[stored] = u'\0';
  return static_cast<int>(stored);
}
