// The job: ask the service to start it, follow it until it ends (or the
// service falls silent), and stop it when the user asks.
#include <cstring>

#include "DataBlock.h"
#include "DataIo.h"
#include "ServiceCommands.h"
#include "Varnholt.h"
#include "VarnholtTexts.h"

namespace {

constexpr DWORD kAnswerPollMs = 500;
// The answer wait is 60 polls of 500 ms, 30 seconds in all.
constexpr int kAnswerPolls = 60;
constexpr DWORD kJobPollMs = 100;
// At 100 ms a round, the heartbeat is checked every 600 rounds, about once a minute.
constexpr int kHeartbeatRounds = 600;
constexpr int kStopPolls = 100;

// "\\.\X:\" and, for a boot-time job, "-BO".
void BuildJobPayload(WCHAR cDrive, WCHAR cOption, BYTE* pPayload) {
  // The array is 52 wide characters, zero beyond the seven given, so the text ends terminated; the
  // drive sits at index 4, byte 8, where JOB_DRIVE_OFFSET points.
  WCHAR text[JOB_PAYLOAD_BYTES / sizeof(WCHAR)] = {u'\\', u'\\', u'.', u'\\', cDrive, u':', u'\\'};
  if (cOption == u'B') {
    // For 'C' with option 'B', the text becomes \\.\C:\-BO.
    text[7] = u'-';
    text[8] = u'B';
    text[9] = u'O';
  }
  std::memcpy(pPayload, text, JOB_PAYLOAD_BYTES);
}

}  // namespace

BOOL ProcessDefragJob(DWORD dwCommand, WCHAR cDrive, IDataObject* pService, WCHAR cOption) {
  BYTE payload[JOB_PAYLOAD_BYTES] = {};
  BuildJobPayload(cDrive, cOption, payload);
  if (!DataIoClientSetData(dwCommand, payload, JOB_PAYLOAD_BYTES, pService, ACK_MODE_HOLD)) {
    DebugTrace("ProcessDefragJob::DataIoClientSetData - FAILED\n");
    lJobState = JOB_FINISHED;
    return FALSE;
  }
  for (int i = 0; i < kAnswerPolls; ++i) {
    Sleep(kAnswerPollMs);
    const LONG lState = lJobState;
    // PostMessageConsole moves the state on COM's threads; a stop request answered with
    // CMD_JOB_ACCEPTED reaches JOB_STOP_ACCEPTED.
    if (lState == JOB_RUNNING || lState == JOB_STOP_ACCEPTED) return TRUE;
    if (lState == JOB_FINISHED) return FALSE;
  }
  lJobState = JOB_FINISHED;
  return FALSE;
}

BOOL RunDefragJob() {
  if (!ProcessDefragJob(CMD_START_JOB, cDriveLetter, pVhService, cOptionLetter)) {
    if (bDebug) ShowVHText(IDS_JOB_REQUEST_FAILED, TEXT_AS_IS);
    return FALSE;
  }
  // One Ctrl+C while the engine started: stop the job as soon as it runs.
  LONG lRunning = JOB_RUNNING;
  // The compare-exchange changes the state only if it is still JOB_RUNNING, so a job that already
  // finished stays finished.
  if (lCtrlCWhileStarting == 1) lJobState.compare_exchange_strong(lRunning, JOB_STOP_REQUESTED);
  ShowVHText(IDS_JOB_ACCEPTED, TEXT_AS_IS, static_cast<char>(cDriveLetter));
  BOOL bResult = TRUE;
  for (int round = 1; lJobState != JOB_FINISHED; ++round) {
    Sleep(kJobPollMs);
    // exchange(FALSE) both reads and clears the flag, so each check needs a fresh heartbeat since
    // the last one.
    if (round % kHeartbeatRounds == 0 && !bHeartbeat.exchange(FALSE)) {
      DebugTrace("Service terminated or aborted.\n");
      lJobState = JOB_FINISHED;
    }
    if (lJobState == JOB_STOP_REQUESTED) bResult = StopDefragJob();
  }
  return bResult;
}

BOOL StopDefragJob() {
  if (!ProcessDefragJob(CMD_STOP_JOB, cDriveLetter, pVhService, cOptionLetter)) {
    ShowVHText(IDS_STOP_FAILED, TEXT_AS_IS);
    return FALSE;
  }
  ShowVHText(IDS_STOP_ACCEPTED, TEXT_AS_IS, static_cast<char>(cDriveLetter));
  // Up to 100 polls of 100 ms, 10 seconds, for the job-ended notice; past that, the stop is taken
  // as done.
  for (int i = 0; i < kStopPolls; ++i) {
    if (lJobState == JOB_FINISHED) return TRUE;
    Sleep(kJobPollMs);
  }
  DebugTrace("Aborting Zudozezentation on drive %c: is not confirmed.\n", static_cast<char>(cDriveLetter));
  lJobState = JOB_FINISHED;
  return TRUE;
}
