/*
 * Handles the operator dialogue at both ends of a run. ConfirmRun shows the ready line, empties
 * the keyboard, and repeats the Y prompt with a 10-second countdown until the answer is anything
 * but an unrecognised key. RestartAfterRun may pause, then enables the shutdown privilege and
 * reboots.
 */
#include "RunConfirmation.h"

#include "Keyboard.h"
#include "ProgramGlobals.h"
#include "RuntimeMessages.h"
#include "StringTable.h"

namespace {

constexpr ULONG kConfirmationSeconds = 10;
// One hour per DelaySeconds call when the event cannot be made or waited on, so the loop sleeps
// instead of spinning.
constexpr LONG kOperatorWait = 3600;

// The machine is left for the operator to reset: a wait without time-out on
// an event that nothing signals, so the pause takes no processor time.
void WaitForTheOperator() {
  HANDLE hNever = nullptr;
  if (NtCreateEvent(&hNever, EVENT_ALL_ACCESS, nullptr, NotificationEvent, FALSE) < 0) hNever = nullptr;
  for (;;) {
    if (hNever == nullptr || NtWaitForSingleObject(hNever, FALSE, nullptr) < 0) DelaySeconds(kOperatorWait);
  }
}

}  // namespace

void ShowKeyboardNote() {
  for (ULONG id = MSG_KEYBOARD_NOTE_FIRST; id <= MSG_KEYBOARD_NOTE_LAST; ++id) {
    LPCWSTR line = GetString(id);
    // Empty texts in the range are skipped, so the note may use fewer lines.
    if (line[0] != 0) ShowMessage(line);
  }
}

bool ConfirmRun(WCHAR cLetter) {
  swprintf(cOutline, GetString(MSG_READY_TO_RUN), cLetter);
  ShowMessage(cOutline);
  // Keys pressed before the prompt are thrown away, so they are not taken as the answer.
  DrainKeyboard();
  _PressedKeyCode answer;
  do {
    ShowMessage(GetString(MSG_PRESS_Y_TO_RUN));
    answer = GetResponseWithTimeout(GetString(MSG_RUN_COUNTDOWN), kConfirmationSeconds);
    // Drained after every answer, so a key held down cannot answer the next prompt.
    DrainKeyboard();
  } while (answer == PressedKeyOther);
  switch (answer) {
    case PressedKeyError:
      // The run goes on without the keyboard.
      ShowMessage(GetString(MSG_KEYBOARD_INPUT_CANCELLED));
      bKybd = FALSE;
      return true;
    case PressedKeyN:
    case PressedKeyEsc:
      ShowMessage(GetString(MSG_CANCELLED_BY_OPERATOR));
      return false;
    default:
      return true;
  }
}

void RestartAfterRun() {
  if (bEndPause && bKybd) {
    DrainKeyboard();
    EndPausePrompt();
    ShowMessage(GetString(MSG_BOOTING));
  } else if (bEndPause) {
    ShowMessage(GetString(MSG_PAUSED_BEFORE_EXIT));
    ShowMessage(GetString(MSG_USE_RESET_BUTTON));
    ShowMessage(GetString(MSG_POWER_CYCLE_TO_REBOOT));
    WaitForTheOperator();
  }
  BOOLEAN bWasEnabled = 0;
  RtlAdjustPrivilege(SE_SHUTDOWN_PRIVILEGE, 1, 0, &bWasEnabled);
  NtShutdownSystem(ShutdownReboot);
}
