// "Varnholt X: [options]": the drive, the boot-time option and the debug
// option. Options are recognised by what they contain, so "/Boot" is the
// boot-time option.
#include <cstring>
#include <initializer_list>

#include "Varnholt.h"
#include "VarnholtTexts.h"
#include "vhlib/vhlib.h"

namespace {

constexpr int kVolumeChars = 260;

BOOL ContainsAny(const char* pszArgument, std::initializer_list<const char*> spellings) {
  for (const char* pszSpelling : spellings) {
    if (std::strstr(pszArgument, pszSpelling) != nullptr) return TRUE;
  }
  return FALSE;
}

BOOL Usage() {
  ShowVHText(IDS_USAGE, TEXT_AS_IS);
  return FALSE;
}

}  // namespace

BOOL ParseCommandLine(int argc, char* argv[]) {
  if (argc < 2) return Usage();
  if (ContainsAny(argv[1], {"/?", "-?"})) return Usage();
  WCHAR volume[kVolumeChars] = {};
  // A failed conversion empties the text, which then fails the drive-letter check below.
  if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, argv[1], -1, volume, kVolumeChars) == 0) volume[0] = u'\0';
  CharUpperW(volume);
  // Only the first character is checked, so "c:", "C" and "cats" all pass as drive C.
  if (volume[0] < u'A' || volume[0] > u'Z') {
    ShowVHText(IDS_NOT_A_DRIVE, TEXT_AS_IS);
    return Usage();
  }
  cDriveLetter = volume[0];
  cOptionLetter = 0;
  for (int i = 2; i < argc; ++i) {
    // Matching is by substring and this test comes first, so "/fb" is skipped and never reaches
    // the boot-time test.
    if (ContainsAny(argv[i], {"/F", "/f", "-F", "-f"})) continue;
    // Asking for the boot-time option on a system older than XP ends the parse at once, without
    // the usage text.
    if (ContainsAny(argv[i], {"/B", "/b", "-B", "-b"})) {
      if (!COSDetect::IsAtLeastXP()) {
        ShowVHText(IDS_BOOT_TIME_NEEDS_XP, TEXT_AS_IS);
        return FALSE;
      }
      cOptionLetter = u'B';
    } else if (ContainsAny(argv[i], {"/DEBUG", "/debug", "-DEBUG", "-debug"})) {
      bDebug = TRUE;
    } else {
      // Any other argument shows the unknown-option text and then the usage, failing the parse.
      ShowVHText(IDS_UNKNOWN_OPTION, TEXT_AS_IS);
      return Usage();
    }
  }
  return TRUE;
}
