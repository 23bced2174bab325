// The run sequence of the NTFS boot-time program: options, the marker file
// that asks for a run, the operator's confirmation, the checks, the volume's
// initialization and its data table, the exit routine and the restart.
#include "offntfs.h"

#include "Keyboard.h"
#include "PagingFileRegistry.h"
#include "RunOptions.h"
#include "StringTable.h"

namespace {

constexpr LONGLONG kSecond = 10'000'000;
constexpr LONGLONG kKeyboardFailurePause = 30 * kSecond;
constexpr LONGLONG kStartPause = 30 * kSecond;
constexpr LONGLONG kFinalDelay = 15 * kSecond;
constexpr ULONG kConfirmationSeconds = 10;
constexpr size_t kOptionsEchoBytes = 2050;

// The note shown when the keyboard cannot be used: catalogue entries 192 to 200.
constexpr ULONG kKeyboardNoteFirst = 192;
constexpr ULONG kKeyboardNoteLast = 200;

constexpr LPCWSTR kVersionHistory =
    u"Version history:\n"
    u"  7.0 Build 145  boot-time zudozezentation of NTFS volumes: files, directories,\n"
    u"                 attributes, the paging file, the MFT and its metadata\n";

void Delay(LONGLONG ticks) {
  LARGE_INTEGER interval;
  interval.QuadPart = -ticks;
  NtDelayExecution(FALSE, &interval);
}

void ShowFormatted(ULONG id, WCHAR cLetter) {
  swprintf(cOutline, GetString(id), cLetter);
  ShowMessage(cOutline);
}

void ShowOptionsEcho() {
  if (ptOptions == nullptr || ptOptions[0] == 0) return;
  swprintf(cOutline, u"%s\n", ptOptions);
  ShowMessage(cOutline);
}

void ReleaseOptionsEcho() {
  if (hOptions == nullptr) return;
  GlobalFree(hOptions);
  hOptions = nullptr;
  ptOptions = nullptr;
}

void ShowKeyboardNote() {
  for (ULONG id = kKeyboardNoteFirst; id <= kKeyboardNoteLast; ++id) {
    LPCWSTR line = GetString(id);
    if (line[0] != 0) ShowMessage(line);
  }
}

// Asks the operator to confirm the run; false when the run is declined.
bool ConfirmRun(WCHAR cLetter) {
  ShowFormatted(37, cLetter);
  DrainKeyboard();
  _PressedKeyCode answer;
  do {
    ShowMessage(GetString(38));
    answer = GetResponseWithTimeout(GetString(35), kConfirmationSeconds);
    DrainKeyboard();
  } while (answer == PressedKeyOther);
  switch (answer) {
    case PressedKeyError:
      // The run goes on without the keyboard.
      ShowMessage(GetString(39));
      bKybd = FALSE;
      return true;
    case PressedKeyN:
    case PressedKeyEsc:
      ShowMessage(GetString(36));
      return false;
    default:
      return true;
  }
}

// The machine is left for the operator to reset: a wait without time-out on
// an event that nothing signals, so the pause takes no processor time.
void WaitForTheOperator() {
  HANDLE hNever = nullptr;
  if (NtCreateEvent(&hNever, EVENT_ALL_ACCESS, nullptr, NotificationEvent, FALSE) < 0) hNever = nullptr;
  for (;;) {
    if (hNever == nullptr || NtWaitForSingleObject(hNever, FALSE, nullptr) < 0) Delay(3600 * kSecond);
  }
}

// The end of a run that restarts the machine, after the optional end pause.
void Restart() {
  if (bEndPause && bKybd) {
    DrainKeyboard();
    EndPausePrompt();
    ShowMessage(GetString(48));
  } else if (bEndPause) {
    ShowMessage(GetString(49));
    ShowMessage(GetString(50));
    ShowMessage(GetString(51));
    WaitForTheOperator();
  }
  BOOLEAN bWasEnabled = 0;
  RtlAdjustPrivilege(SE_SHUTDOWN_PRIVILEGE, 1, 0, &bWasEnabled);
  NtShutdownSystem(ShutdownReboot);
}

}  // namespace

namespace program {

int main(int argc, char* argv[], char*[]) {
  HGLOBAL hProbe = GlobalAlloc(GHND, 272);
  if (hProbe == nullptr) {
    REPORT_EF();
    return 0;
  }
  GlobalFree(hProbe);

  SaveCommandLine(argc, argv);
  bEndPause = FALSE;
  if (argc < 2) return 0;

  ShowDiag(u"\r\n");
  SetRunOptionDefaults();
  cProgress[0] = 0;

  RunArguments run{};
  BOOL bDoThisDrive = FALSE;
  if (!IsStringTableOK()) {
    ShowMessage(u"String table check failed; boot-time not running\n");
    goto exitRoutine;
  }

  if (!AllocateMemory(kOptionsEchoBytes, &hOptions, &ptOptions)) {
    REPORT_EF();
    return 0;
  }
  if (!ParseRunOptions(argc, argv, run)) return 0;  // a list option overflowed; reported there
  if (run.iRecognized != argc) {
    ShowOptionsEcho();
    ShowMessage(GetString(152));
    goto finalWait;
  }
  if (run.cVolumeID[0] == 0) {
    ShowMessage(GetString(191));
    goto finalWait;
  }
  CompleteRunOptions(run);

  {
    // The marker file asks for a run on this boot; it goes as soon as it is seen.
    WCHAR cMarker[32];
    swprintf(cMarker, u"\\\\.\\%c:\\Zudozeze.dat", run.cVolumeID[0]);
    HANDLE hMarker = CreateFile(cMarker, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                0, nullptr);
    if (hMarker != INVALID_HANDLE_VALUE) {
      CloseHandle(hMarker);
      bDoThisDrive = TRUE;
      if (!DeleteFile(cMarker)) {
        ShowMessage(GetString(79));
        bDoThisDrive = FALSE;
      }
    }
  }

  if (bDoThisDrive && bKybd) {
    TRACE_CALL(5, u"main", u"TestKeyboard");
    if (!TestKeyboard()) {
      ShowMessage(GetString(39));
      ShowKeyboardNote();
      Delay(kKeyboardFailurePause);
      bKybd = FALSE;
    }
  }
  if (bDoThisDrive && bKybd && !ConfirmRun(run.cVolumeID[0])) bDoThisDrive = FALSE;

  if (!bDoThisDrive) {
    // An ordinary boot: take the program out of the boot-time list.
    if (!DeregisterEarlyNtfs()) {
      REPORT_EF();
      return 0;
    }
    if (lPageOpt == 1 && !RebuildPageFiles(run.cVolumeID)) {
      ShowMessage(GetString(80));
      bDoThisDrive = TRUE;
      goto finalWait;
    }
    return 0;
  }

  if (!OkOnThisOS()) {
    ShowMessage(GetString(81));
    goto finalWait;
  }
  if (bLogFile && RtlUpcaseUnicodeChar(run.cLogFile[0]) == RtlUpcaseUnicodeChar(run.cVolumeID[0])) {
    ShowMessage(GetString(82));
    goto finalWait;
  }
  if (bLogFile) {
    AppendOptionsEcho(GetString(153), run.cLogFile);
    hLogFile = InitializeLogFile(run.cLogFile);
    if (hLogFile == nullptr) {
      ShowMessage(GetString(83));
      goto finalWait;
    }
  }

  // Both banner lines are diagnostics: a log at any level says which program wrote it.
  ShowDiag(GetString(1));
  ShowDiag(GetString(2));
  if (bStartPause) Delay(kStartPause);
  if (bWho) ShowMessage(kVersionHistory);
  ShowOptionsEcho();
  ReleaseOptionsEcho();

  TRACE_CALL(2, u"main", u"Initialize");
  if (!Initialize(run.cVolumeID)) {
    ShowFormatted(84, run.cVolumeID[0]);
    goto exitRoutine;
  }
  TRACE_CALL(2, u"main", u"InitializeDefrag");
  if (!InitializeDefrag()) {
    // Some of its failures raise no report: the notice tells the operator why the run ends.
    ShowFormatted(84, run.cVolumeID[0]);
    goto exitRoutine;
  }
  if (bDbgMsg) ShowMessage(u"\n");
  DisplayNtfsVolumeStats();
  if (VolData.BytesPerCluster > 4096) {
    ShowFormatted(85, run.cVolumeID[0]);
    goto exitRoutine;
  }
  if (bKybd) {
    ShowMessage(GetString(40));
    ShowMessage(GetString(41));
  }

exitRoutine:
  TRACE_CALL(2, u"main", u"OffLineExit");
  OffLineExit();

finalWait:
  ReleaseOptionsEcho();
  Delay(kFinalDelay);
  if (bDoThisDrive) Restart();
  return 0;
}

}  // namespace program
