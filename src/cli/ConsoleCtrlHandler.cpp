// Ctrl+C and the console's end, on the thread the system makes for them.
// Ctrl+C asks for a stop while the job runs; while the engine starts the
// first press only warns and a second one leaves.
#include "Varnholt.h"
#include "VarnholtTexts.h"

BOOL ConsoleCtrlHandler(DWORD dwCtrlType) {
  switch (dwCtrlType) {
    case CTRL_C_EVENT: {
      LONG lState = lJobState;
      if (lState == JOB_RUNNING) {
        if (bDebug) ShowVHText(IDS_CTRL_C_STOPPING, TEXT_DOT);
        // The job may have ended meanwhile; then it stays ended.
        lJobState.compare_exchange_strong(lState, JOB_STOP_REQUESTED);
        return TRUE;
      }
      if (lState == JOB_ENGINE_STARTING) {
        if (++lCtrlCWhileStarting == 1) {
          ShowVHText(IDS_CTRL_C_ENGINE_STARTING, TEXT_AS_IS);
        } else {
          DebugTrace("User pressed CTRL+C at least twice during the starting engine process.\n");
          lJobState = JOB_FINISHED;
        }
        return TRUE;
      }
      if (lState == JOB_FINISHED || !bReady) return FALSE;
      lJobState = JOB_FINISHED;
      return TRUE;
    }
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
      LONG lRunning = JOB_RUNNING;
      return lJobState.compare_exchange_strong(lRunning, JOB_STOP_REQUESTED) ? TRUE : FALSE;
    }
    default:
      return FALSE;
  }
}
