// The option words of the NTFS program's command line: what each sets, the
// line it adds to the options echo, and the conflicts between them.
#include <cstring>

#include "NtfsMessages.h"
#include "RunOptions.h"
#include "StringTable.h"

// Set by the NTFS3=YES word and cleared by SetRunOptionDefaults.
BOOL bAcceptNtfs3 = FALSE;

namespace {

// Room for one argument in UTF-16, terminator included; longer arguments
// are not understood.
constexpr size_t kArgumentText = 100;
// The echo takes no more lines once it holds this many characters.
constexpr size_t kOptionsEchoLimit = 1080;
// A list option that reaches these counts ends the program.
constexpr LONG kExcludeLimit = 20;
// The number that reaches this count is stored and then the program ends, so a FILEX list of 64
// numbers fails.
constexpr LONGLONG kFileListLimit = 64;
// Leaves room for the terminator in each pExcludes entry.
constexpr size_t kPatternLength = kExcludeText - 1;

// ParseRunOptions raises its count for Recognised, lowers it for Conflict, and stops parsing on
// EndProgram.
enum class Outcome { Recognised, Unrecognised, Conflict, EndProgram };

// A word that sets fixed values. A word with a choice is refused when the
// choice is already made; its flags are set only when it is accepted.
struct OptionWord {
  LPCWSTR pWord;
  LONG* plChoice;
  LONG lChoice;
  LONG* plPending;  // gets bit value 1 when not null
  BOOL* pbFlag;
  BOOL* pbFlag2;
  BOOL bFlag;
  ULONG ulEcho;        // catalogue number of the echo line; 0: pEchoText
  LPCWSTR pEchoText;
  ULONG ulConflict;    // catalogue number of the conflict line
};

// Exact words are matched before any prefix. NOMOVE and MOVEALL set both move flags together.
// PAGE=PLACEF makes the same choice as PAGE=PLACE and also sets bSkipFreeCheck. The USEMFTZ words
// only add their echo line.
const OptionWord kOptionWords[] = {
    {u"NOMOVE", nullptr, 0, nullptr, &bMoveFiles, &bMoveAttrs, FALSE, MSG_ECHO_NOMOVE, nullptr, 0},
    {u"MOVEALL", nullptr, 0, nullptr, &bMoveFiles, &bMoveAttrs, TRUE, MSG_ECHO_MOVEALL, nullptr, 0},
    {u"MOVEATTR", nullptr, 0, nullptr, &bMoveAttrs, nullptr, TRUE, MSG_ECHO_MOVEATTR, nullptr, 0},
    {u"MOVEFILE", nullptr, 0, nullptr, &bMoveFiles, nullptr, TRUE, MSG_ECHO_MOVEFILE, nullptr, 0},
    {u"DFRGBOOT", nullptr, 0, nullptr, &bDfrgBoot, nullptr, TRUE, MSG_ECHO_DFRGBOOT, nullptr, 0},
    {u"WHO", nullptr, 0, nullptr, &bWho, nullptr, TRUE, MSG_ECHO_WHO, nullptr, 0},
    {u"SHOWEH", nullptr, 0, nullptr, &bShowEH, nullptr, TRUE, MSG_ECHO_SHOWEH, nullptr, 0},
    {u"DIRS=MFTZ", &lDirsOpt, 3, &lDirsPending, nullptr, nullptr, FALSE, MSG_ECHO_DIRS_TO_MFT_ZONE, nullptr,
     MSG_DIRS_CONFLICT},
    {u"DIRS=NONE", &lDirsOpt, 0, nullptr, nullptr, nullptr, FALSE, MSG_ECHO_DIRS_SKIPPED, nullptr, MSG_DIRS_CONFLICT},
    {u"DIRS=FREE", &lDirsOpt, 1, &lDirsPending, nullptr, nullptr, FALSE, MSG_ECHO_DIRS_TO_FREE_SPACE, nullptr,
     MSG_DIRS_CONFLICT},
    {u"DIRS=MFTM", &lDirsOpt, 4, &lDirsPending, nullptr, nullptr, FALSE, MSG_ECHO_DIRS_TO_MFT_MIRROR, nullptr,
     MSG_DIRS_CONFLICT},
    {u"DIRS=ZERO", &lDirsOpt, 2, &lDirsPending, nullptr, nullptr, FALSE, MSG_ECHO_DIRS_TO_LCN_ZERO, nullptr,
     MSG_DIRS_CONFLICT},
    {u"ENDPAUSE", nullptr, 0, nullptr, &bEndPause, nullptr, TRUE, MSG_ECHO_PAUSING, nullptr, 0},
    {u"STARTPAUSE", nullptr, 0, nullptr, &bStartPause, nullptr, TRUE, MSG_ECHO_PAUSING, nullptr, 0},
    {u"FILES=FULL", &lFileOpt, 1, &lFilesPending, nullptr, nullptr, FALSE, MSG_ECHO_FILES_FULL, nullptr,
     MSG_FILES_CONFLICT},
    {u"FILES=NONE", &lFileOpt, 0, nullptr, nullptr, nullptr, FALSE, MSG_ECHO_FILES_NONE, nullptr, MSG_FILES_CONFLICT},
    {u"FILES=LIST", &lFileOpt, 2, &lFilesPending, nullptr, nullptr, FALSE, MSG_ECHO_FILES_LIST, nullptr,
     MSG_FILES_CONFLICT},
    {u"PAGE=KEEP", &lPageOpt, 0, nullptr, nullptr, nullptr, FALSE, MSG_ECHO_PAGE_KEEP, nullptr, MSG_PAGE_CONFLICT},
    {u"PAGE=ZERO", &lPageOpt, 1, nullptr, nullptr, nullptr, FALSE, MSG_ECHO_PAGE_REBUILD, nullptr, MSG_PAGE_CONFLICT},
    {u"PAGE=MIN", &lPageOpt, 2, nullptr, nullptr, nullptr, FALSE, MSG_ECHO_PAGE_MINIMIZE, nullptr, MSG_PAGE_CONFLICT},
    {u"PAGE=PLACE", &lPageOpt, 3, nullptr, nullptr, nullptr, FALSE, MSG_ECHO_PAGE_PLACE, nullptr, MSG_PAGE_CONFLICT},
    {u"PAGE=PLACEF", &lPageOpt, 3, nullptr, &bSkipFreeCheck, nullptr, TRUE, MSG_ECHO_PAGE_PLACE, nullptr,
     MSG_PAGE_CONFLICT},
    {u"MFT=MIN", &lMFTOpt, 1, nullptr, nullptr, nullptr, FALSE, MSG_ECHO_MFT_MINIMIZE, nullptr, MSG_MFT_CONFLICT},
    {u"MFT=NONE", &lMFTOpt, 0, nullptr, nullptr, nullptr, FALSE, MSG_ECHO_MFT_NONE, nullptr, MSG_MFT_CONFLICT},
    {u"LAST50", nullptr, 0, nullptr, &bLast50, nullptr, TRUE, 0, u"Gathering Last50 data...\n", 0},
    {u"KYBD=NO", nullptr, 0, nullptr, &bKybd, nullptr, FALSE, MSG_ECHO_KEYBOARD_IGNORED, nullptr, 0},
    {u"USEMFTZ=NO", nullptr, 0, nullptr, nullptr, nullptr, FALSE, MSG_ECHO_MFT_ZONE_NOT_WORKSPACE, nullptr, 0},
    {u"USEMFTZ=YES", nullptr, 0, nullptr, nullptr, nullptr, FALSE, MSG_ECHO_MFT_ZONE_WORKSPACE, nullptr, 0},
    {u"NTFS3=YES", nullptr, 0, nullptr, &bAcceptNtfs3, nullptr, TRUE, 0, u"NTFS 3.x volumes accepted...\n", 0},
};

Outcome ApplyWord(const OptionWord& option) {
  // Choices start at -1, so a second word of the same group is refused, even the same word
  // repeated. After PAGE=PLACE, a later PAGE=PLACEF is refused and leaves bSkipFreeCheck FALSE.
  if (option.plChoice != nullptr && *option.plChoice != -1) {
    AppendOptionsLine(GetString(option.ulConflict));
    return Outcome::Conflict;
  }
  if (option.plChoice != nullptr) *option.plChoice = option.lChoice;
  if (option.plPending != nullptr) *option.plPending |= 1;
  if (option.pbFlag != nullptr) *option.pbFlag = option.bFlag;
  if (option.pbFlag2 != nullptr) *option.pbFlag2 = option.bFlag;
  // When ulEcho is 0, the entry's literal text is echoed instead.
  AppendOptionsLine(option.ulEcho != 0 ? GetString(option.ulEcho) : option.pEchoText);
  return Outcome::Recognised;
}

bool IsLetter(WCHAR c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// A paging-file number: the echo line shows the value even when the
// number was given before.
Outcome PagingFileNumber(LPCWSTR pValue, LONGLONG* pllNumber, ULONG ulEcho, ULONG ulConflict) {
  // Text that is not a number gives 0. The echo comes before the conflict test.
  LONG lValue = wcstol(pValue, nullptr, 10);
  AppendOptionsEcho(GetString(ulEcho), lValue);
  if (*pllNumber != -1) {
    AppendOptionsLine(GetString(ulConflict));
    return Outcome::Conflict;
  }
  *pllNumber = lValue;
  return Outcome::Recognised;
}

// Length of the list item at p: up to the next comma or the end.
size_t ItemLength(LPCWSTR p) { return wcscspn(p, u","); }
// Steps over the comma. For "A,B," the loop stops after B because nothing follows the last comma.
LPCWSTR NextItem(LPCWSTR p, size_t length) { return p[length] == u',' ? p + length + 1 : p + length; }

Outcome ExclusionList(LPCWSTR pValue) {
  AppendOptionsLine(u"Assimilating exclusion list...\n");
  // Set as soon as the option is seen, even if the list is later refused.
  bExcludes = TRUE;
  for (LPCWSTR p = pValue; *p != 0;) {
    size_t length = ItemLength(p);
    if (length > kPatternLength) {
      AppendOptionsLine(u"Error in exclusion list (EX option)...\n");
      return Outcome::Unrecognised;
    }
    // wcsncpy adds no terminator when it copies exactly length characters, so the next line ends
    // the pattern.
    wcsncpy(pExcludes[lExcludes], p, length);
    pExcludes[lExcludes][length] = 0;
    // lExcludes carries over between EX options. The 20th pattern is stored and then the program
    // ends.
    if (++lExcludes == kExcludeLimit) {
      ShowMessage(u"Too many exclusion patterns (EX option)...\n");
      REPORT_EF();
      return Outcome::EndProgram;
    }
    p = NextItem(p, length);
  }
  return Outcome::Recognised;
}

// A file record number of the list: decimal digits only, within 32 bits.
bool ReadFileNumber(LPCWSTR p, size_t length, LONGLONG* pllNumber) {
  // An empty item, as between two commas, is refused.
  if (length == 0) return false;
  LONGLONG llNumber = 0;
  for (size_t i = 0; i < length; ++i) {
    if (!isdecimaldigit(p[i])) return false;
    llNumber = llNumber * 10 + (p[i] - u'0');
    // The bound is checked after each digit, so the sum cannot overflow. "2147483648" fails on its
    // last digit.
    if (llNumber > 0x7FFFFFFF) return false;
  }
  *pllNumber = llNumber;
  return true;
}

Outcome FileList(LPCWSTR pValue) {
  AppendOptionsLine(u"Assimilating target FRS list...\n");
  for (LPCWSTR p = pValue; *p != 0;) {
    size_t length = ItemLength(p);
    LONGLONG llNumber = 0;
    if (!ReadFileNumber(p, length, &llNumber)) {
      AppendOptionsLine(u"Error in FRS list (FILEX option)...\n");
      return Outcome::Unrecognised;
    }
    // glFileListX carries over between FILEX options.
    glFileList[glFileListX] = llNumber;
    if (++glFileListX == kFileListLimit) {
      ShowMessage(u"Too many file record numbers (FILEX option)...\n");
      REPORT_EF();
      return Outcome::EndProgram;
    }
    p = NextItem(p, length);
  }
  return Outcome::Recognised;
}

Outcome LogFile(LPCWSTR pValue, RunArguments& run) {
  bLogFile = TRUE;
  // With an empty LOG= value, the name depends on a volume word given earlier on the command line.
  if (pValue[0] != 0) {
    wcscpy(run.cLogFile, pValue);
  } else if (run.cVolumeID[0] != 0) {
    // After CharUpper, the volume "c:" gives "a:\defragC.log".
    swprintf(run.cLogFile, u"a:\\defrag%c.log", run.cVolumeID[0]);
  } else {
    wcscpy(run.cLogFile, u"a:\\defrag.log");
  }
  // Only a drive letter and colon are checked. A refused name sets bDbgMsg but leaves bLogFile
  // TRUE.
  if (!IsLetter(run.cLogFile[0]) || run.cLogFile[1] != u':') {
    ShowMessage(GetString(MSG_BAD_LOG_FILE_NAME));
    bDbgMsg = TRUE;
    return Outcome::Unrecognised;
  }
  return Outcome::Recognised;
}

Outcome LogLevel(LPCWSTR pValue) {
  // One character only. The echo and bScreenLog are set before the range test, so "LEV=A" (17) is
  // echoed and then counted as unrecognised.
  if (wcslen(pValue) != 1) return Outcome::Unrecognised;
  lLogLevel = pValue[0] - u'0';
  AppendOptionsEcho(GetString(MSG_ECHO_LOG_LEVEL), lLogLevel);
  bScreenLog = TRUE;
  return lLogLevel >= 0 && lLogLevel < 10 ? Outcome::Recognised : Outcome::Unrecognised;
}

// The value after a word ending in "=", or null when the argument does not begin with it.
LPCWSTR ValueOf(LPCWSTR pArgument, LPCWSTR pWord) {
  size_t length = wcslen(pWord);
  return _wcsnicmp(pArgument, pWord, length) == 0 ? pArgument + length : nullptr;
}

// Exact words are tried first, then the prefixes in this order. No prefix word appears in the
// table, so none is shadowed.
Outcome OptionArgument(LPCWSTR pArgument, RunArguments& run) {
  for (const OptionWord& option : kOptionWords) {
    if (_wcsicmp(pArgument, option.pWord) == 0) return ApplyWord(option);
  }
  if (LPCWSTR pValue = ValueOf(pArgument, u"PFFRN="))
    return PagingFileNumber(pValue, &llPageFileFRN, MSG_ECHO_PAGING_FILE_FRN, MSG_PAGING_FILE_FRN_CONFLICT);
  if (LPCWSTR pValue = ValueOf(pArgument, u"PFZONE="))
    return PagingFileNumber(pValue, &llPageFileZone, MSG_ECHO_PAGING_FILE_ZONE, MSG_PAGING_FILE_ZONE_CONFLICT);
  if (LPCWSTR pValue = ValueOf(pArgument, u"EX=")) return ExclusionList(pValue);
  if (LPCWSTR pValue = ValueOf(pArgument, u"FILEX=")) return FileList(pValue);
  if (LPCWSTR pValue = ValueOf(pArgument, u"LOG=")) return LogFile(pValue, run);
  if (LPCWSTR pValue = ValueOf(pArgument, u"LEV=")) return LogLevel(pValue);
  return Outcome::Unrecognised;
}

// Only a letter, a colon and the end count as a volume, such as "D:".
bool IsVolumeWord(LPCWSTR pArgument) { return IsLetter(pArgument[0]) && pArgument[1] == u':' && pArgument[2] == 0; }

}  // namespace

void SetRunOptionDefaults() {
  // -1 means "not chosen", which lets ApplyWord detect a repeated choice and lets
  // CompleteRunOptions fill in defaults.
  lPageOpt = lDirsOpt = lFileOpt = lMFTOpt = -1;
  lFilesPending = lDirsPending = 0;
  bMoveFiles = bMoveAttrs = TRUE;
  bKybd = TRUE;
  bDfrgBoot = bStartPause = bEndPause = bLast50 = bSkipFreeCheck = bShowEH = bWho = FALSE;
  bAcceptNtfs3 = FALSE;
  bExcludes = FALSE;
  lExcludes = 0;
  std::memset(pExcludes, 0, sizeof(pExcludes));
  std::memset(glFileList, 0, sizeof(glFileList));
  glFileListX = 0;
  llPageFileFRN = llPageFileZone = -1;
  lLogLevel = 0;
  bLogFile = bScreenLog = bDbgMsg = FALSE;
  hLogFile = nullptr;
}

BOOL ParseRunOptions(int argc, char* argv[], RunArguments& run) {
  // Starts at 1, rises for each recognised argument or volume word, and falls for each conflict.
  run.iRecognized = 1;
  for (int i = 1; i < argc; ++i) {
    // Arguments of 100 bytes or more are skipped without any message or count.
    if (std::strlen(argv[i]) >= kArgumentText) continue;
    WCHAR cArgument[kArgumentText] = {};
    MultiByteToWideChar(CP_ACP, 0, argv[i], -1, cArgument, kArgumentText);
    // Upper-casing here means the log file name given by LOG= is kept in upper case.
    CharUpper(cArgument);
    if (IsVolumeWord(cArgument)) {
      wcscpy(run.cVolumeID, cArgument);
      ++run.iRecognized;
      continue;
    }
    switch (OptionArgument(cArgument, run)) {
      case Outcome::Recognised:
        ++run.iRecognized;
        // A recognised option or a conflict sets bDbgMsg; a volume word does not.
        bDbgMsg = TRUE;
        break;
      case Outcome::Conflict:
        --run.iRecognized;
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

// Runs after parsing. MFT=MIN, PAGE=MIN and PAGE=PLACE make DIRS=MFTM (4) the directory choice
// when none was given, and add their bits to both pending masks. Any choice still -1 then gets its
// default: page keep, dirs free (1), files none (0). lMFTOpt is left at -1 when it was not chosen.
void CompleteRunOptions(const RunArguments& run) {
  // Naming a log file raises the level to at least 1.
  if (run.cLogFile[0] != 0 && lLogLevel == 0) lLogLevel = 1;
  if (lMFTOpt == 1) {
    if (lDirsOpt == -1) lDirsOpt = 4;
    lDirsPending |= 2;
    lFilesPending |= 2;
  }
  if (lPageOpt == 3 || lPageOpt == 2) {
    if (lDirsOpt == -1) lDirsOpt = 4;
    lDirsPending |= 4;
    lFilesPending |= 4;
  }
  if (lPageOpt == -1) lPageOpt = 0;
  if (lDirsOpt == -1) lDirsOpt = 1;
  if (lFileOpt == -1) lFileOpt = 0;
}

void AppendOptionsLine(LPCWSTR line) {
  if (ptOptions == nullptr) return;
  size_t held = wcslen(ptOptions);
  // Once 1080 characters are held, nothing more is added. A line that would overflow kOptionsText
  // is dropped whole, not cut.
  if (held < kOptionsEchoLimit && held + wcslen(line) < kOptionsText) wcscat(ptOptions, line);
}
