// The dispatcher of the blocks the service sends: the job's answers, its
// notices and its heartbeat. Runs on COM's threads; frees every block.
#include <cstring>
#include <iterator>

#include "DataBlock.h"
#include "DataIo.h"
#include "ServiceCommands.h"
#include "Varnholt.h"
#include "VarnholtTexts.h"

namespace {

constexpr int kNoticeTextBytes = 260;

// A job notice names its drive in the payload; only the job's own counts.
struct JobNotice {
  BOOL bPresent = FALSE;  // the block is there
  BOOL bForThisJob = FALSE;
  // One more than the payload's 52 wide characters, so a full payload still ends in a zero.
  WCHAR text[JOB_PAYLOAD_BYTES / sizeof(WCHAR) + 1] = {};
};

JobNotice ReadJobNotice(HGLOBAL hBlock) {
  JobNotice notice;
  DATA_BLOCK_HEADER header;
  // A null or invalid block leaves bPresent FALSE.
  if (hBlock == nullptr || !ReadDataBlockHeader(hBlock, &header)) return notice;
  notice.bPresent = TRUE;
  // Only payloads of 10 to 104 bytes are read, so the drive character at byte 8 lies within them.
  if (header.DataLength > JOB_PAYLOAD_BYTES || header.DataLength < JOB_DRIVE_OFFSET + sizeof(WCHAR)) return notice;
  const auto* pBytes = static_cast<const BYTE*>(GlobalLock(hBlock));
  if (pBytes == nullptr) return notice;
  std::memcpy(notice.text, pBytes + sizeof header, header.DataLength);
  GlobalUnlock(hBlock);
  notice.bForThisJob = notice.text[JOB_DRIVE_OFFSET / sizeof(WCHAR)] == cDriveLetter;
  return notice;
}

// Takes lFrom by value, so a failed exchange only returns FALSE.
BOOL MoveState(LONG lFrom, LONG lTo) { return lJobState.compare_exchange_strong(lFrom, lTo); }

void JobEnded(HGLOBAL hBlock) {
  JobNotice notice = ReadJobNotice(hBlock);
  // A notice with no readable block is taken as this job's; only a readable notice for another
  // drive is ignored.
  if (notice.bPresent && !notice.bForThisJob) return;
  const LONG lState = lJobState;
  // An end after a stop request is shown as a stop and does not set bJobCompleted.
  if (lState == JOB_STOP_REQUESTED || lState == JOB_STOP_ACCEPTED) {
    ShowVHText(IDS_JOB_STOPPED, TEXT_DOT);
    MoveState(JOB_STOP_REQUESTED, JOB_FINISHED);
    return;
  }
  ShowVHText(IDS_JOB_ENDED, TEXT_DOT);
  bJobCompleted = TRUE;
  lJobState = JOB_FINISHED;
}

void VolumeNotice(DWORD dwCommand, HGLOBAL hBlock) {
  // Volume notices are shown only in debug mode and only while the engine is starting.
  if (lJobState != JOB_ENGINE_STARTING || !bDebug) return;
  JobNotice notice = ReadJobNotice(hBlock);
  if (!notice.bForThisJob) return;
  if (dwCommand == CMD_VOLUME_IN_USE) {
    ShowVHText(IDS_VOLUME_IN_USE, TEXT_LINE);
    return;
  }
  char text[kNoticeTextBytes] = {};
  // The -1 length converts up to the terminator, which ReadJobNotice guarantees.
  WideCharToMultiByte(CP_ACP, 0, notice.text, -1, text, kNoticeTextBytes, nullptr, nullptr);
  ShowVHText(IDS_VOLUME_NOT_WRITABLE, TEXT_LINE, text);
}

}  // namespace

void PostMessageConsole(UINT, DWORD dwCommand, HGLOBAL hBlock) {
  switch (dwCommand) {
    case CMD_JOB_ACCEPTED:
      // An acceptance while the engine starts means the job runs; otherwise it answers a stop
      // request.
      if (!MoveState(JOB_ENGINE_STARTING, JOB_RUNNING)) MoveState(JOB_STOP_REQUESTED, JOB_STOP_ACCEPTED);
      break;
    case CMD_ENGINE_FAILED_START:
    case CMD_ENGINE_FAILED:
      if (MoveState(JOB_ENGINE_STARTING, JOB_FINISHED)) DebugTrace("PostMessageConsole - ID_ENGINE_FAILED_START\n");
      break;
    case CMD_HEARTBEAT:
      bHeartbeat = TRUE;
      break;
    case CMD_VOLUME_IN_USE:
    case CMD_VOLUME_NOT_WRITABLE:
      VolumeNotice(dwCommand, hBlock);
      break;
    case CMD_READY:
      // A ready notice counts only while connecting, where ConnectToVhService waits for it.
      if (lJobState == JOB_CONNECTING) bReady = TRUE;
      break;
    case CMD_JOB_ENDED:
      JobEnded(hBlock);
      break;
    case 8600:
    case 8610:
    case 8613:
    case 8616:
    case 8619:
    case 8621:
    case 8633:
    case 8637:
    case 8714:
      break;
    default:
      DebugTrace("PostMessageConsole - UNKNOWN COMMAND = %d\n", static_cast<int>(dwCommand));
      break;
  }
  // Every block is freed here, whatever its command, so no handler may keep it.
  if (hBlock != nullptr) GlobalFree(hBlock);
}
