// The option words of the FAT program's command line: what each sets, the
// line it adds to the options echo, and the conflicts between them.
#include "FatRunOptions.h"

#include <cstring>

#include "FatMessages.h"
#include "StringTable.h"

// Set by VERBOSE and also by FILES=FULL; SetRunOptionDefaults clears it.
BOOL bVerbose = FALSE;

namespace {

// Room for one argument in UTF-16, terminator included; longer arguments
// are not understood.
constexpr size_t kArgumentText = 100;
// The echo takes no more lines once it holds this many characters.
constexpr size_t kOptionsEchoLimit = 1024;
// The exclusion pattern that reaches this count ends the program.
constexpr LONG kExcludeLimit = 20;
// One less than the pattern buffer, so the terminator written after a copied piece still fits.
constexpr size_t kPatternLength = kExcludeText - 1;
constexpr LONG kHighestLogLevel = 9;

// Recognised counts the argument, Unrecognised leaves it uncounted and goes on, EndProgram makes
// ParseRunOptions return FALSE at once.
enum class Outcome { Recognised, Unrecognised, EndProgram };

// A word that sets fixed values. A word with a choice is refused when the
// choice is already made; its flags are set only when it is accepted.
struct OptionWord {
  LPCWSTR pWord;
  // Null for plain flags, which may be repeated; otherwise the choice variable, which stays -1
  // until a word sets it.
  LONG* plChoice;
  LONG lChoice;
  LONG* plPending;  // gets bit value 1 when not null
  // Both flag pointers, when not null, receive bFlag; NOMOVE and KYBD=NO use it to clear flags the
  // defaults set.
  BOOL* pbFlag;
  BOOL* pbFlag2;
  BOOL bFlag;
  ULONG ulEcho;
  ULONG ulConflict;
};

// Words are matched whole and before the PFZONE=, EX=, LOG= and LEV= prefixes, so the order inside
// the table does not change which entry applies.
const OptionWord kOptionWords[] = {
    {u"NOMOVE", nullptr, 0, nullptr, &bMoveFiles, nullptr, FALSE, MSG_ECHO_NOMOVE, 0},
    {u"DFRGBOOT", nullptr, 0, nullptr, &bDfrgBoot, nullptr, TRUE, MSG_ECHO_DFRGBOOT, 0},
    {u"WHO", nullptr, 0, nullptr, &bWho, nullptr, TRUE, MSG_ECHO_WHO, 0},
    {u"VERBOSE", nullptr, 0, nullptr, &bVerbose, nullptr, TRUE, MSG_ECHO_VERBOSE, 0},
    {u"ENDPAUSE", nullptr, 0, nullptr, &bEndPause, nullptr, TRUE, MSG_ECHO_PAUSING, 0},
    {u"DIRS=MFTZ", &lDirsOpt, 3, &lDirsPending, nullptr, nullptr, FALSE, MSG_ECHO_DIRS_TO_FRONT, MSG_DIRS_CONFLICT},
    {u"DIRS=NONE", &lDirsOpt, 0, nullptr, nullptr, nullptr, FALSE, MSG_ECHO_DIRS_SKIPPED, MSG_DIRS_CONFLICT},
    {u"DIRS=FREE", &lDirsOpt, 1, &lDirsPending, nullptr, nullptr, FALSE, MSG_ECHO_DIRS_TO_FREE_SPACE,
     MSG_DIRS_CONFLICT},
    {u"DIRS=MFTM", &lDirsOpt, 4, &lDirsPending, nullptr, nullptr, FALSE, MSG_ECHO_DIRS_TO_MIDDLE, MSG_DIRS_CONFLICT},
    {u"DIRS=ZERO", &lDirsOpt, 2, &lDirsPending, nullptr, nullptr, FALSE, MSG_ECHO_DIRS_TO_LCN_ZERO, MSG_DIRS_CONFLICT},
    {u"FILES=FULL", &lFileOpt, 1, &lFilesPending, &bVerbose, nullptr, TRUE, MSG_ECHO_FILES_FULL, MSG_FILES_CONFLICT},
    {u"FILES=NONE", &lFileOpt, 0, nullptr, nullptr, nullptr, FALSE, MSG_ECHO_FILES_NONE, MSG_FILES_CONFLICT},
    {u"PAGE=KEEP", &lPageOpt, 0, nullptr, nullptr, nullptr, FALSE, MSG_ECHO_PAGE_KEEP, MSG_PAGE_CONFLICT},
    {u"PAGE=ZERO", &lPageOpt, 1, nullptr, nullptr, nullptr, FALSE, MSG_ECHO_PAGE_REBUILD, MSG_PAGE_CONFLICT},
    {u"PAGE=MIN", &lPageOpt, 2, nullptr, nullptr, nullptr, FALSE, MSG_ECHO_PAGE_MINIMIZE, MSG_PAGE_CONFLICT},
    {u"PAGE=PLACE", &lPageOpt, 3, nullptr, nullptr, nullptr, FALSE, MSG_ECHO_PAGE_PLACE, MSG_PAGE_CONFLICT},
    {u"PAGE=PLACEF", &lPageOpt, 3, nullptr, &bSkipFreeCheck, nullptr, TRUE, MSG_ECHO_PAGE_PLACE, MSG_PAGE_CONFLICT},
    {u"KYBD=NO", nullptr, 0, nullptr, &bKybd, nullptr, FALSE, MSG_ECHO_KEYBOARD_IGNORED, 0},
};

Outcome ApplyWord(const OptionWord& option) {
  // Any value but -1 is a choice already made, even one made by the same word: PAGE=ZERO given
  // twice echoes the conflict line the second time and leaves that argument uncounted.
  if (option.plChoice != nullptr && *option.plChoice != -1) {
    AppendOptionsLine(GetString(option.ulConflict));
    return Outcome::Unrecognised;
  }
  if (option.plChoice != nullptr) *option.plChoice = option.lChoice;
  // Bit 1 marks a choice given on the command line; CompleteRunOptions adds bit 4 when a paging
  // option implies one.
  if (option.plPending != nullptr) *option.plPending |= 1;
  if (option.pbFlag != nullptr) *option.pbFlag = option.bFlag;
  if (option.pbFlag2 != nullptr) *option.pbFlag2 = option.bFlag;
  AppendOptionsLine(GetString(option.ulEcho));
  return Outcome::Recognised;
}

bool IsLetter(WCHAR c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

Outcome PagingFileZone(LPCWSTR pValue) {
  if (llPageFileZone != -1) {
    AppendOptionsLine(GetString(MSG_PAGING_FILE_ZONE_CONFLICT));
    return Outcome::Unrecognised;
  }
  llPageFileZone = wcstol(pValue, nullptr, 10);
  AppendOptionsEcho(GetString(MSG_ECHO_PAGING_FILE_ZONE), static_cast<LONG>(llPageFileZone));
  return Outcome::Recognised;
}

Outcome ExclusionList(LPCWSTR pValue) {
  AppendOptionsLine(u"Assimilating exclusion list...\n");
  bExcludes = TRUE;
  for (LPCWSTR p = pValue; *p != 0;) {
    const size_t length = wcscspn(p, u",");
    if (length > kPatternLength) {
      AppendOptionsLine(u"Error in exclusion list (EX option)...\n");
      return Outcome::Unrecognised;
    }
    wcsncpy(pExcludes[lExcludes], p, length);
    pExcludes[lExcludes][length] = 0;
    // The piece that brings the count to 20 is copied before the program ends.
    if (++lExcludes == kExcludeLimit) {
      ShowMessage(u"Too many exclusion patterns (EX option)...\n");
      REPORT_EF();
      return Outcome::EndProgram;
    }
    // Steps over the comma; after the last piece p rests on the terminator and the loop ends.
    p = p[length] == u',' ? p + length + 1 : p + length;
  }
  return Outcome::Recognised;
}

Outcome LogFile(LPCWSTR pValue, RunArguments& run) {
  bLogFile = TRUE;
  if (pValue[0] != 0) {
    wcsncpy(run.cLogFile, pValue, kLogFileText - 1);
  } else {
    // Takes the letter from cVolumeID as it stands now, so a volume word later on the command line
    // does not reach the default name.
    swprintf(run.cLogFile, u"a:\\rodezo%c.log", run.cVolumeID[0]);
  }
  // Only the form is checked: an ASCII letter, then a colon.
  if (!IsLetter(run.cLogFile[0]) || run.cLogFile[1] != u':') {
    ShowMessage(GetString(MSG_BAD_LOG_FILE_NAME));
    return Outcome::Unrecognised;
  }
  return Outcome::Recognised;
}

Outcome LogLevel(LPCWSTR pValue) {
  // "LEV=3" gives level 3 and screen logging; "LEV=10" and "LEV=" are refused by their length.
  if (wcslen(pValue) != 1) return Outcome::Unrecognised;
  const LONG lLevel = pValue[0] - u'0';
  if (lLevel < 0 || lLevel > kHighestLogLevel) return Outcome::Unrecognised;
  lLogLevel = lLevel;
  bScreenLog = TRUE;
  AppendOptionsEcho(GetString(MSG_ECHO_LOG_LEVEL), lLogLevel);
  return Outcome::Recognised;
}

// The value after a word ending in "=", or null when the argument does not begin with it.
LPCWSTR ValueOf(LPCWSTR pArgument, LPCWSTR pWord) {
  const size_t length = wcslen(pWord);
  return _wcsnicmp(pArgument, pWord, length) == 0 ? pArgument + length : nullptr;
}

Outcome OptionArgument(LPCWSTR pArgument, RunArguments& run) {
  for (const OptionWord& option : kOptionWords) {
    if (_wcsicmp(pArgument, option.pWord) == 0) return ApplyWord(option);
  }
  if (LPCWSTR pValue = ValueOf(pArgument, u"PFZONE=")) return PagingFileZone(pValue);
  if (LPCWSTR pValue = ValueOf(pArgument, u"EX=")) return ExclusionList(pValue);
  if (LPCWSTR pValue = ValueOf(pArgument, u"LOG=")) return LogFile(pValue, run);
  if (LPCWSTR pValue = ValueOf(pArgument, u"LEV=")) return LogLevel(pValue);
  return Outcome::Unrecognised;
}

bool IsVolumeWord(LPCWSTR pArgument) { return IsLetter(pArgument[0]) && pArgument[1] == u':' && pArgument[2] == 0; }

}  // namespace

void SetRunOptionDefaults() {
  // -1 marks a choice not yet made: ApplyWord refuses a word whose choice holds anything else, and
  // CompleteRunOptions fills what is still -1, so this has to run before ParseRunOptions.
  lPageOpt = lDirsOpt = lFileOpt = -1;
  lFilesPending = lDirsPending = 0;
  bMoveFiles = TRUE;
  bKybd = TRUE;
  bDfrgBoot = bEndPause = bSkipFreeCheck = bWho = bVerbose = FALSE;
  bExcludes = FALSE;
  lExcludes = 0;
  std::memset(pExcludes, 0, sizeof(pExcludes));
  llPageFileZone = -1;
  lLogLevel = 0;
  bLogFile = bScreenLog = bDbgMsg = FALSE;
  hLogFile = nullptr;
}

BOOL ParseRunOptions(int argc, char* argv[], RunArguments& run) {
  run.iRecognized = 1;
  for (int i = 1; i < argc; ++i) {
    // Measured in bytes before conversion; an argument of 100 or more bytes is skipped with no
    // echo line.
    if (std::strlen(argv[i]) >= kArgumentText) continue;
    WCHAR cArgument[kArgumentText] = {};
    MultiByteToWideChar(CP_ACP, 0, argv[i], -1, cArgument, kArgumentText);
    // Upper-casing here makes every later comparison case-blind and leaves the volume letter and
    // any log path in capitals.
    CharUpper(cArgument);
    if (IsVolumeWord(cArgument)) {
      wcscpy(run.cVolumeID, cArgument);
      ++run.iRecognized;
      continue;
    }
    switch (OptionArgument(cArgument, run)) {
      case Outcome::Recognised:
        ++run.iRecognized;
        bDbgMsg = TRUE;
        break;
      case Outcome::Unrecognised:
        break;
      case Outcome::EndProgram:
        return FALSE;
    }
  }
  return TRUE;
}

void CompleteRunOptions(const RunArguments& run) {
  // For PAGE=MIN or PAGE=PLACE, directories default to 3 and files to 1, the values of DIRS=MFTZ
  // and FILES=FULL but without their flags, and bit 4 is added even to choices that were given;
  // PAGE=MIN alone gives lDirsOpt 3, lFileOpt 1 and both pending values 4.
  if (lPageOpt == 3 || lPageOpt == 2) {
    if (lDirsOpt == -1) lDirsOpt = 3;
    if (lFileOpt == -1) lFileOpt = 1;
    lDirsPending |= 4;
    lFilesPending |= 4;
  }
  // A named log file with level 0, whether given or not, raises the level to 1.
  if (bLogFile && run.cLogFile[0] != 0 && lLogLevel == 0) lLogLevel = 1;
  // Choices still unset take their defaults: page 0 (KEEP), directories 1 (FREE), files 0 (NONE).
  if (lPageOpt == -1) lPageOpt = 0;
  if (lDirsOpt == -1) lDirsOpt = 1;
  if (lFileOpt == -1) lFileOpt = 0;
}

void AppendOptionsLine(LPCWSTR line) {
  if (ptOptions == nullptr) return;
  const size_t held = wcslen(ptOptions);
  // The limit is tested before appending, so a line that starts below 1,024 characters may carry
  // the echo past it (1,000 held plus 60 gives 1,060 when kOptionsText has room), and every later
  // line is dropped; the second test keeps room for the terminator.
  if (held < kOptionsEchoLimit && held + wcslen(line) < kOptionsText) wcscat(ptOptions, line);
}
