// The run sequence of the FAT program: options, the marker file that asks
// for a run, the operator's confirmation, the checks, the volume's
// initialization and its data table, the exit routine and the restart.
#include "offfat.h"

#include "FatMessages.h"
#include "FatRunOptions.h"
#include "Keyboard.h"
#include "PagingFileRegistry.h"
#include "RunConfirmation.h"
#include "StringTable.h"

namespace {

// Pauses, in seconds.
constexpr LONG kKeyboardFailurePause = 30;
constexpr LONG kFinalDelay = 15;
constexpr DWORD kProbeBytes = 272;
constexpr size_t kOptionsEchoBytes = 2050;

constexpr LPCWSTR kVersionHistory =
    u"Version history:\n"
    u"  7.0 Build 145  boot-time zudozezentation of FAT16 and FAT32 volumes: files,\n"
    u"                 folders and the paging file\n";

void ReleaseOptionsEcho() {
  if (hOptions == nullptr) return;
  GlobalFree(hOptions);
  hOptions = nullptr;
  ptOptions = nullptr;
}

// The echo of the options given, as a diagnostic, then released.
void ShowOptionsEcho() {
  bDbgMsg = FALSE;
  if (ptOptions != nullptr && ptOptions[0] != 0) {
    swprintf(cOutline, u"%s\n", ptOptions);
    ShowDiag(cOutline);
    bDbgMsg = TRUE;
  }
  ReleaseOptionsEcho();
}

// The marker file asks for a run on this boot; it goes as soon as it is seen.
// TRUE when it was there and is gone.
BOOL TakeMarker(WCHAR cLetter) {
  WCHAR cMarker[32];
  swprintf(cMarker, u"\\\\.\\%c:\\Zudozeze.dat", cLetter);
  HANDLE hMarker =
      CreateFile(cMarker, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (hMarker == INVALID_HANDLE_VALUE) return FALSE;
  CloseHandle(hMarker);
  if (!DeleteFile(cMarker)) {
    ShowMessage(GetString(MSG_COULD_NOT_DELETE_MARKER));
    return FALSE;
  }
  return TRUE;
}

// The checks before the volume is touched and the log's opening; FALSE when
// the run ends here (the operator has been told why).
BOOL ReadyToRun(const RunArguments& run) {
  if (!OkOnThisOS()) {
    ShowMessage(GetString(MSG_WRONG_SYSTEM_VERSION));
    return FALSE;
  }
  if (RtlUpcaseUnicodeChar(run.cLogFile[0]) == RtlUpcaseUnicodeChar(run.cVolumeID[0])) {
    ShowMessage(GetString(MSG_LOG_ON_TARGET_VOLUME));
    return FALSE;
  }
  if (bLogFile) {
    AppendOptionsEcho(GetString(MSG_ECHO_LOG_FILE), run.cLogFile);
    hLogFile = InitializeLogFile(run.cLogFile);
    if (hLogFile == nullptr) {
      ShowMessage(GetString(MSG_CANNOT_OPEN_LOG_FILE));
      return FALSE;
    }
  }
  return TRUE;
}

// The volume's initialization, its data table and the stages.
void RunOnVolume(const RunArguments& run) {
  ShowDiag(GetString(MSG_BANNER_TITLE));
  ShowDiag(GetString(MSG_BANNER_COPYRIGHT));
  if (bWho) ShowDiag(kVersionHistory);
  ShowOptionsEcho();
  TRACE_CALL(2, u"main", u"Initialize");
  if (!Initialize(run.cVolumeID)) return;
  TRACE_CALL(2, u"main", u"InitializeDefrag");
  if (!InitializeDefrag()) return;
  if (bDbgMsg) ShowDiag(u"\n");
  DisplayFatVolumeStats();
  if (bKybd) {
    ShowMessage(GetString(MSG_ESC_STOPS_RUN));
    ShowMessage(GetString(MSG_STOP_WAITS_FOR_CURRENT_FILE));
  }
  TRACE_CALL(2, u"main", u"OffLineDefrag");
  OffLineDefrag();
}

}  // namespace

namespace program {

int main(int argc, char* argv[], char*[]) {
  HGLOBAL hProbe = GlobalAlloc(GHND, kProbeBytes);
  if (hProbe == nullptr) {
    REPORT_EF();
    return 0;
  }
  GlobalFree(hProbe);
  SaveCommandLine(argc, argv);
  ShowMessage(u"\r\n");
  SetRunOptionDefaults();

  RunArguments run{};
  BOOL bDoThisDrive = FALSE;
  if (!IsStringTableOK()) {
    ShowMessage(u"String table check failed; boot-time not running\n");
    goto finalWait;
  }
  if (!AllocateMemory(kOptionsEchoBytes, &hOptions, &ptOptions)) {
    REPORT_EF();
    return 0;
  }
  if (!ParseRunOptions(argc, argv, run)) return 0;  // too many exclusion patterns; reported there
  if (run.iRecognized != argc) {
    ShowMessage(GetString(MSG_ARGUMENTS_NOT_UNDERSTOOD));
    goto finalWait;
  }
  if (run.cVolumeID[0] == 0) {
    ShowMessage(GetString(MSG_NO_VOLUME_GIVEN));
    goto finalWait;
  }
  CompleteRunOptions(run);
  bDoThisDrive = TakeMarker(run.cVolumeID[0]);

  if (bDoThisDrive && bKybd) {
    TRACE_CALL(5, u"main", u"TestKeyboard");
    if (!TestKeyboard()) {
      ShowMessage(GetString(MSG_KEYBOARD_INPUT_CANCELLED));
      ShowKeyboardNote();
      DelaySeconds(kKeyboardFailurePause);
      bKybd = FALSE;
    } else if (!ConfirmRun(run.cVolumeID[0])) {
      bDoThisDrive = FALSE;
    }
  }

  if (!bDoThisDrive) {
    // An ordinary boot: take the program out of the boot-time list.
    ReleaseOptionsEcho();
    if (!DeregisterEarlyFat()) {
      REPORT_EF();
      return 0;
    }
    // A NOMOVE run did not zero the paging files: there are none to recreate.
    if (lPageOpt == 1 && bMoveFiles && !RebuildPageFiles(run.cVolumeID)) {
      ShowMessage(GetString(MSG_PAGING_FILE_REBUILD_FAILED));
      bDoThisDrive = TRUE;
      goto finalWait;
    }
    return 0;
  }

  if (ReadyToRun(run)) RunOnVolume(run);
  TRACE_CALL(2, u"main", u"OffLineExit");
  OffLineExit();

finalWait:
  ReleaseOptionsEcho();
  DelaySeconds(kFinalDelay);
  if (bDoThisDrive) RestartAfterRun();
  return 0;
}

}  // namespace program
