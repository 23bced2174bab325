// The run sequence of the NTFS boot-time program: options, the marker file
// that asks for a run, the operator's confirmation, the checks, the volume's
// initialization and its data table, the stages, the exit routine and the restart.
#include "offntfs.h"

#include "Keyboard.h"
#include "NtfsMessages.h"
#include "OffLineDefrag.h"
#include "PagingFileRegistry.h"
#include "RunConfirmation.h"
#include "RunOptions.h"
#include "StringTable.h"

namespace {

// Pauses, in seconds.
constexpr LONG kKeyboardFailurePause = 30;
constexpr LONG kStartPause = 30;
constexpr LONG kFinalDelay = 15;
constexpr size_t kOptionsEchoBytes = 2050;

constexpr LPCWSTR kVersionHistory =
    u"Version history:\n"
    u"  7.0 Build 145  boot-time zudozezentation of NTFS volumes: files, directories,\n"
    u"                 attributes, the paging file, the MFT and its metadata\n";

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
    ShowMessage(GetString(MSG_ARGUMENTS_NOT_UNDERSTOOD));
    goto finalWait;
  }
  if (run.cVolumeID[0] == 0) {
    ShowMessage(GetString(MSG_NO_VOLUME_GIVEN));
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
        ShowMessage(GetString(MSG_COULD_NOT_DELETE_MARKER));
        bDoThisDrive = FALSE;
      }
    }
  }

  if (bDoThisDrive && bKybd) {
    TRACE_CALL(5, u"main", u"TestKeyboard");
    if (!TestKeyboard()) {
      ShowMessage(GetString(MSG_KEYBOARD_INPUT_CANCELLED));
      ShowKeyboardNote();
      DelaySeconds(kKeyboardFailurePause);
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
    // NOMOVE is a dry run on every boot: the paging files stay as they are.
    if (lPageOpt == 1 && bMoveFiles && !RebuildPageFiles(run.cVolumeID)) {
      ShowMessage(GetString(MSG_PAGING_FILE_REBUILD_FAILED));
      bDoThisDrive = TRUE;
      goto finalWait;
    }
    return 0;
  }

  if (!OkOnThisOS()) {
    ShowMessage(GetString(MSG_WRONG_SYSTEM_VERSION));
    goto finalWait;
  }
  if (bLogFile && RtlUpcaseUnicodeChar(run.cLogFile[0]) == RtlUpcaseUnicodeChar(run.cVolumeID[0])) {
    ShowMessage(GetString(MSG_LOG_ON_TARGET_VOLUME));
    goto finalWait;
  }
  if (bLogFile) {
    AppendOptionsEcho(GetString(MSG_ECHO_LOG_FILE), run.cLogFile);
    hLogFile = InitializeLogFile(run.cLogFile);
    if (hLogFile == nullptr) {
      ShowMessage(GetString(MSG_CANNOT_OPEN_LOG_FILE));
      goto finalWait;
    }
  }

  // Both banner lines are diagnostics: a log at any level says which program wrote it.
  ShowDiag(GetString(MSG_BANNER_TITLE));
  ShowDiag(GetString(MSG_BANNER_COPYRIGHT));
  if (bStartPause) DelaySeconds(kStartPause);
  if (bWho) ShowMessage(kVersionHistory);
  ShowOptionsEcho();
  ReleaseOptionsEcho();

  TRACE_CALL(2, u"main", u"Initialize");
  if (!Initialize(run.cVolumeID)) {
    ShowFormatted(MSG_INITIALIZATION_FAILED, run.cVolumeID[0]);
    goto exitRoutine;
  }
  TRACE_CALL(2, u"main", u"InitializeDefrag");
  if (!InitializeDefrag()) {
    // Some of its failures raise no report: the notice tells the operator why the run ends.
    ShowFormatted(MSG_INITIALIZATION_FAILED, run.cVolumeID[0]);
    goto exitRoutine;
  }
  if (bDbgMsg) ShowMessage(u"\n");
  DisplayNtfsVolumeStats();
  if (VolData.BytesPerCluster > 4096) {
    ShowFormatted(MSG_CLUSTER_TOO_LARGE, run.cVolumeID[0]);
    goto exitRoutine;
  }
  if (bKybd) {
    ShowMessage(GetString(MSG_ESC_STOPS_RUN));
    ShowMessage(GetString(MSG_STOP_WAITS_FOR_CURRENT_FILE));
  }
  TRACE_CALL(2, u"main", u"OffLineDefrag");
  OffLineDefrag();

exitRoutine:
  TRACE_CALL(2, u"main", u"OffLineExit");
  OffLineExit();

finalWait:
  ReleaseOptionsEcho();
  DelaySeconds(kFinalDelay);
  if (bDoThisDrive) RestartAfterRun();
  return 0;
}

}  // namespace program
