/*
 * Watches one or two keyboard class devices through the native API, using per-keyboard arrays of
 * device handle, event, status block and record buffer that every routine shares. A session runs
 * in a fixed order: InitKeyboardReadSyncEvent creates the events, OpenKeyboardDevice opens the
 * devices, SetThreadExecState marks the thread busy, and ReadKeyboard starts asynchronous reads
 * that signal the events. WaitForKeys, KeyboardWithKeys and DecodeKey then turn a completed read
 * into a _PressedKeyCode. CleanUpKeyboardHandles closes everything, and DrainKeyboard discards
 * queued keys between prompts. The prompt, abort and escape checks are built from this sequence.
 */
#include "Keyboard.h"

#include <cstring>

#include "Messages.h"
#include "RuntimeMessages.h"
#include "StringTable.h"
#include "nt/ntkeyboard.h"

namespace {

#ifdef BOOT_FAT
// The FAT program reads two class devices and the NTFS program one; every per-keyboard array below
// has this many entries.
constexpr int kKeyboards = 2;
// The status returned when a routine finds the handles in the wrong state for it.
constexpr NTSTATUS kRefused = NtStatus(0x80004005u);
#else
constexpr int kKeyboards = 1;
constexpr NTSTATUS kRefused = STATUS_INVALID_PARAMETER;
#endif

constexpr LPCWSTR kKeyboardNames[] = {u"\\Device\\KeyboardClass0", u"\\Device\\KeyboardClass1"};
constexpr ACCESS_MASK kKeyboardAccess = GENERIC_READ | SYNCHRONIZE | FILE_READ_ATTRIBUTES;
// One read can return up to this many records, but DecodeKey looks only at the first.
constexpr ULONG kKeyRecords = 10;

constexpr USHORT kEscScanCode = 0x01;
constexpr USHORT kYScanCode = 0x15;
constexpr USHORT kNScanCode = 0x31;

constexpr size_t kTextBuffer = 512;

// One set per keyboard: the open device, the event its read signals, the
// read's status block and buffer.
HANDLE hKeyboard[kKeyboards];
HANDLE hKeyReadSyncEvent[kKeyboards];
IO_STATUS_BLOCK KeyboardIosb[kKeyboards];
KEYBOARD_INPUT_DATA keybuf[kKeyboards][kKeyRecords];
// The read length passed to NtReadFile is sizeof(keybuf[k]), so this fixes it at 120 bytes: ten
// records of 12 bytes each.
static_assert(sizeof(keybuf[0]) == 120);
#ifdef BOOT_FAT
// The execution state to restore, 0 when none is saved.
EXECUTION_STATE PreviousExecState;
#endif

// The texts of this module other than the operator's prompts and answers:
// the FAT program shows them only from log level 2 on.
void ShowKeyboardDiag(LPCWSTR text) {
#ifdef BOOT_FAT
  ShowMessage(text, 2);
#else
  ShowDiag(text);
#endif
}

// Formats value into a 512-character buffer before showing it, so the format must take exactly one
// integer.
void ShowKeyboardDiag(LPCWSTR format, LONG value) {
  WCHAR cText[kTextBuffer];
  swprintf(cText, format, value);
  ShowKeyboardDiag(cText);
}

// Operator-facing text. In the FAT program it has the same log-level gate as the diagnostics; in
// the NTFS program it is always shown.
void ShowKeyboardMessage(LPCWSTR text) {
#ifdef BOOT_FAT
  ShowMessage(text, 2);
#else
  ShowMessage(text);
#endif
}

// The count-down prompt, formatted with the seconds left.
void ShowPrompt(LPCWSTR prompt, DWORD dwSecondsLeft) {
  // A null prompt shows nothing. Otherwise the prompt is a format string whose single argument is
  // the seconds left.
  if (prompt == nullptr) return;
  WCHAR cPrompt[kTextBuffer];
  swprintf(cPrompt, prompt, dwSecondsLeft);
  ShowMessage(cPrompt);
}

bool AnyKeyboardOpen() {
  for (HANDLE h : hKeyboard) {
    if (h != nullptr) return true;
  }
  return false;
}

bool AnyEventOpen() {
  for (HANDLE h : hKeyReadSyncEvent) {
    if (h != nullptr) return true;
  }
  return false;
}

// The handle is stored only on success and set to null otherwise, so AnyKeyboardOpen and
// CloseKeyboards treat a failed open as closed.
NTSTATUS OpenClassDevice(int keyboard, HANDLE* phKeyboard) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, kKeyboardNames[keyboard]);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  IO_STATUS_BLOCK iosb{};
  HANDLE handle = nullptr;
  NTSTATUS status = NtCreateFile(&handle, kKeyboardAccess, &attributes, &iosb, nullptr, FILE_ATTRIBUTE_NORMAL, 0,
                                 FILE_OPEN, 0, nullptr, 0);
  *phKeyboard = status >= 0 ? handle : nullptr;
  return status;
}

// Closes only the devices. The events stay, so DrainKeyboard can reopen the devices on the same
// events on each pass.
void CloseKeyboards() {
  for (HANDLE& h : hKeyboard) {
    if (h != nullptr) NtClose(h);
    h = nullptr;
  }
}

// Waits (alertable) for a keyboard read to complete; no time-out: for ever.
NTSTATUS WaitForKeys(PLARGE_INTEGER timeout) {
#ifdef BOOT_FAT
  HANDLE events[kKeyboards];
  ULONG count = 0;
  for (HANDLE h : hKeyReadSyncEvent) {
    if (h != nullptr) events[count++] = h;
  }
  return NtWaitForMultipleObjects(count, events, WaitAny, TRUE, timeout);
#else
  return NtWaitForSingleObject(hKeyReadSyncEvent[0], TRUE, timeout);
#endif
}

bool KeysArrived(int keyboard) {
  // Information holds the bytes the completed read delivered; at least one whole record means a
  // key arrived. ReadKeyboard zeroes it first, so an earlier read cannot count.
  return hKeyboard[keyboard] != nullptr && KeyboardIosb[keyboard].Information >= sizeof(KEYBOARD_INPUT_DATA);
}

// The keyboard whose read completed with keys, or -1. The NTFS program looks
// only when the wait found its event; the FAT program looks at keyboard 0,
// then keyboard 1, whatever ended the wait.
int KeyboardWithKeys([[maybe_unused]] NTSTATUS wait) {
#ifdef BOOT_FAT
  for (int k = 0; k < kKeyboards; ++k) {
    if (KeysArrived(k)) return k;
  }
  return -1;
#else
  return wait == STATUS_WAIT_0 && KeysArrived(0) ? 0 : -1;
#endif
}

// Only the first record of a read counts, presses and releases alike.
_PressedKeyCode DecodeKey(int keyboard) {
  switch (keybuf[keyboard][0].MakeCode) {
    case kEscScanCode: return PressedKeyEsc;
    case kYScanCode: return PressedKeyY;
    case kNScanCode: return PressedKeyN;
    default: return PressedKeyOther;
  }
}

}  // namespace

// Requires every device and event to be closed. It creates one auto-reset, non-signalled event per
// keyboard. If it fails partway, the events already created stay open until
// CleanUpKeyboardHandles.
NTSTATUS InitKeyboardReadSyncEvent() {
  if (AnyKeyboardOpen()) {
    ShowKeyboardDiag(u"Error: InitKeyboardReadSyncEvent called with keyboard open.\n");
    return kRefused;
  }
  if (AnyEventOpen()) {
    ShowKeyboardDiag(u"Error: InitKeyboardReadSyncEvent called with sync event already open.\n");
    return kRefused;
  }
  for (HANDLE& event : hKeyReadSyncEvent) {
    NTSTATUS status = NtCreateEvent(&event, EVENT_ALL_ACCESS, nullptr, SynchronizationEvent, FALSE);
    if (status < 0) {
      event = nullptr;
#ifdef BOOT_FAT
      ShowKeyboardDiag(u"Unable to create synchronization event, status=0x%x.\n", status);
#else
      ShowKeyboardDiag(u"ULIB: Unable to create synchronization event, status=0x%x.\n", status);
#endif
      return status;
    }
  }
  return STATUS_SUCCESS;
}

// Requires event 0 to exist, so InitKeyboardReadSyncEvent must come first. Only keyboard 0 decides
// the result; a failure on keyboard 1 is only reported.
NTSTATUS OpenKeyboardDevice() {
  if (hKeyboard[0] != nullptr) {
    ShowKeyboardDiag(u"Error: OpenKeyboardDevice called with keyboard already open.\n");
    return kRefused;
  }
  if (hKeyReadSyncEvent[0] == nullptr) {
    ShowKeyboardDiag(u"Error: OpenKeyboardDevice called with sync event closed.\n");
    return kRefused;
  }
  NTSTATUS status = OpenClassDevice(0, &hKeyboard[0]);
  if (status < 0) {
#ifdef BOOT_FAT
    WCHAR cText[kTextBuffer];
    swprintf(cText, u"NtCreateFile Unable to open keyboard device 0, status=0x%x.\n", status);
    BRprintf(cText);
#else
    ShowKeyboardDiag(u"ULIB: Unable to open keyboard device, status=0x%x.\n", status);
#endif
    return status;
  }
#ifdef BOOT_FAT
  // A second keyboard is used when there is one.
  if (NTSTATUS second = OpenClassDevice(1, &hKeyboard[1]); second < 0) {
    ShowKeyboardDiag(u"Unable to open \\device\\keyboardclass1, status=0x%x.\n", second);
  }
#endif
  return status;
}

// In the FAT program this keeps the system and display from idling while the run waits for keys.
// In the NTFS program it does nothing.
void SetThreadExecState() {
#ifdef BOOT_FAT
  EXECUTION_STATE previous = 0;
  NTSTATUS status = NtSetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED, &previous);
  if (status < 0) {
    ShowKeyboardDiag(u"ULIB: Unable to set thread execution state, status=0x%x.\n", status);
    return;
  }
  // The state to restore is the one from before the first setting; a later
  // setting only returns this module's own.
  if (PreviousExecState == 0) PreviousExecState = previous;
#endif
}

// Starts one asynchronous read per open keyboard. Completion fills that keyboard's status block
// and buffer and signals its event. The first failure stops the loop. Otherwise the result is the
// last read's status, which may be pending.
NTSTATUS ReadKeyboard() {
  if (hKeyboard[0] == nullptr) {
    ShowKeyboardDiag(u"Error: ReadKeyboard called with keyboard closed.\n");
    return kRefused;
  }
  if (hKeyReadSyncEvent[0] == nullptr) {
    ShowKeyboardDiag(u"Error: ReadKeyboard called with sync event closed.\n");
    return kRefused;
  }
  NTSTATUS status = STATUS_SUCCESS;
  for (int k = 0; k < kKeyboards; ++k) {
    if (hKeyboard[k] == nullptr) continue;
    // Clearing the status block and records ensures KeysArrived and DecodeKey see only what this
    // read delivers.
    std::memset(&KeyboardIosb[k], 0, sizeof(KeyboardIosb[k]));
    std::memset(keybuf[k], 0, sizeof(keybuf[k]));
    LARGE_INTEGER offset;
    offset.QuadPart = 0;
    status = NtReadFile(hKeyboard[k], hKeyReadSyncEvent[k], nullptr, nullptr, &KeyboardIosb[k], keybuf[k],
                        sizeof(keybuf[k]), &offset, nullptr);
    if (status < 0) {
      ShowKeyboardDiag(u"ULIB: Read failure from keyboard, status=0x%x.\n", status);
      return status;
    }
  }
  return status;
}

// Restores the saved execution state before closing anything. Every handle is reset to null so the
// closed-state checks in the other routines pass afterwards.
void CleanUpKeyboardHandles() {
#ifdef BOOT_FAT
  if (PreviousExecState != 0) {
    EXECUTION_STATE replaced = 0;
    NTSTATUS status = NtSetThreadExecutionState(PreviousExecState, &replaced);
    if (status < 0) ShowKeyboardDiag(u"ULIB: Unable to reset thread execution state, status=0x%x.\n", status);
    PreviousExecState = 0;
  }
#endif
  CloseKeyboards();
  for (HANDLE& event : hKeyReadSyncEvent) {
    if (event != nullptr) NtClose(event);
    event = nullptr;
  }
}

// Requires everything to be closed. It leaves a read pending on each keyboard, which
// WasEscKeyPressed later polls without blocking.
NTSTATUS StartWatchKeyboard() {
  for (int k = 0; k < kKeyboards; ++k) {
    if (hKeyboard[k] != nullptr) {
#ifdef BOOT_FAT
      ShowKeyboardDiag(u"Error: StartWatchKeyboard called with keyboard %d already open.\n", k);
#else
      ShowKeyboardDiag(u"Error: StartWatchKeyboard called with keyboard already open.\n");
#endif
      return kRefused;
    }
    if (hKeyReadSyncEvent[k] != nullptr) {
#ifdef BOOT_FAT
      ShowKeyboardDiag(u"Error: StartWatchKeyboard called with sync event %d already open.\n", k);
#else
      ShowKeyboardDiag(u"Error: StartWatchKeyboard called with sync event already open.\n");
#endif
      return kRefused;
    }
  }
  NTSTATUS status = InitKeyboardReadSyncEvent();
  if (status < 0) return status;
  status = OpenKeyboardDevice();
  if (status < 0) return status;
  SetThreadExecState();
  return ReadKeyboard();
}

// Polls the read that StartWatchKeyboard left pending, with a zero wait. On Esc the handles stay
// open for the caller to drain. If the restart fails, everything is closed and later calls return
// FALSE after reporting a closed keyboard.
BOOL WasEscKeyPressed() {
  if (hKeyboard[0] == nullptr) {
    ShowKeyboardDiag(u"Error: WasEscKeyPressed called with keyboard closed.\n");
    return FALSE;
  }
  if (hKeyReadSyncEvent[0] == nullptr) {
    ShowKeyboardDiag(u"Error: WasEscKeyPressed called with sync event closed.\n");
    return FALSE;
  }
  LARGE_INTEGER noWait;
  noWait.QuadPart = 0;
  int k = KeyboardWithKeys(WaitForKeys(&noWait));
  if (k < 0) return FALSE;
  if (keybuf[k][0].MakeCode == kEscScanCode) return TRUE;
  // Any other key is swallowed and the watch starts again.
  DrainKeyboard();
  NTSTATUS status = StartWatchKeyboard();
  if (status < 0) {
    ShowKeyboardDiag(u"WasEscKeyPressed: StartWatchKeyboard error, status=0x%x.\n", status);
    CleanUpKeyboardHandles();
  }
  return FALSE;
}

// When bCheck is FALSE the keyboard is not touched. Otherwise, after Esc the operator confirms;
// declining shows a resume message, drains the keyboard and restarts the watch.
BOOLEAN CheckForAbort(BOOLEAN bCheck) {
  if (!bCheck || !WasEscKeyPressed()) return FALSE;
  DrainKeyboard();
  if (ConfirmAbort()) return TRUE;
  ShowMessage(GetString(MSG_RESUMING_RUN));
  DrainKeyboard();
  NTSTATUS status = StartWatchKeyboard();
  if (status < 0) {
    // A keyboard that cannot be watched again stops the run.
    ShowKeyboardMessage(u"Error reseting keyboard, aborting.\n");
    ShowKeyboardDiag(u"StartWatchKeyboard, status=0x%x.\n", status);
    return TRUE;
  }
  return FALSE;
}

// A keyboard error ends the loop and counts as confirmation: only N returns FALSE.
BOOL ConfirmAbort() {
  ShowMessage(GetString(MSG_ESC_DETECTED));
  _PressedKeyCode answer;
  do {
    DrainKeyboard();
    ShowMessage(GetString(MSG_PRESS_Y_TO_STOP));
    answer = GetResponseNoTimeout(nullptr);
  } while (answer != PressedKeyError && answer != PressedKeyY && answer != PressedKeyN);
  DrainKeyboard();
  if (answer == PressedKeyError) ShowMessage(GetString(MSG_ERROR_READING_KEYBOARD));
  return answer != PressedKeyN;
}

// Requires everything to be closed, and returns with the handles still open. The next prompt or
// watch is refused until DrainKeyboard or CleanUpKeyboardHandles runs. When no key comes, the
// result is PressedKeyNone.
_PressedKeyCode GetResponseWithTimeout(LPCWSTR prompt, DWORD seconds) {
  if (AnyKeyboardOpen()) {
    ShowKeyboardDiag(u"Error: GetResponseWithTimeout called with keyboard already open.\n");
    return PressedKeyError;
  }
  if (AnyEventOpen()) {
    ShowKeyboardDiag(u"Error: GetResponseWithTimeout called with sync event already open.\n");
    return PressedKeyError;
  }
  if (InitKeyboardReadSyncEvent() < 0 || OpenKeyboardDevice() < 0) return PressedKeyError;
  SetThreadExecState();
  // A count-down of 0 seconds would never end: it lasts one second.
  DWORD dwSecondsLeft = seconds > 0 ? seconds : 1;
  ShowPrompt(prompt, dwSecondsLeft);
  if (ReadKeyboard() < 0) return PressedKeyError;
  _PressedKeyCode result = PressedKeyNone;
  LARGE_INTEGER oneSecond = SecondsFromNow(1);
  do {
    NTSTATUS wait = WaitForKeys(&oneSecond);
    int k = KeyboardWithKeys(wait);
    if (k >= 0) {
      result = DecodeKey(k);
      break;
    }
    // The NTFS program counts only the time-outs.
    if (kFatProgram || wait == STATUS_TIMEOUT) {
      // With seconds 3, the prompt shows 3, then 2, 1 and 0 as the waits end, and the loop stops
      // at 0.
      --dwSecondsLeft;
      ShowPrompt(prompt, dwSecondsLeft);
    }
  } while (dwSecondsLeft > 0);
  if (prompt != nullptr) ShowMessage(u"\n");
  return result;
}

// Has the same closed-state precondition and also leaves the handles open. The wait has no
// time-out.
_PressedKeyCode GetResponseNoTimeout(LPCWSTR prompt) {
  if (AnyKeyboardOpen()) {
    ShowKeyboardDiag(u"Error: GetResponseNoTimeout called with keyboard already open.\n");
    return PressedKeyError;
  }
  if (AnyEventOpen()) {
    ShowKeyboardDiag(u"Error: GetResponseNoTimeout called with sync event already open.\n");
    return PressedKeyError;
  }
  if (InitKeyboardReadSyncEvent() < 0 || OpenKeyboardDevice() < 0) return PressedKeyError;
  SetThreadExecState();
  if (prompt != nullptr) ShowMessage(prompt);
  if (ReadKeyboard() < 0) return PressedKeyError;
  // A wait that ends without keys, for example through an alert, yields PressedKeyError.
  int k = KeyboardWithKeys(WaitForKeys(nullptr));
  return k >= 0 ? DecodeKey(k) : PressedKeyError;
}

// Starts and ends with everything closed. Each pass reopens the devices and reads once; a pass
// that gets keys causes another pass, so queued keys are consumed until a read finds none.
void DrainKeyboard() {
  CleanUpKeyboardHandles();
  if (InitKeyboardReadSyncEvent() < 0) {
    CleanUpKeyboardHandles();
    return;
  }
  // The first pass waits up to a second for a key; later passes only take
  // what is already queued.
  LARGE_INTEGER timeout = SecondsFromNow(1);
  bool keysArrived = true;
  while (keysArrived) {
    CloseKeyboards();
    if (OpenKeyboardDevice() < 0) break;
    SetThreadExecState();
    for (HANDLE event : hKeyReadSyncEvent) {
      // An event still set by the previous pass's read would otherwise end this pass's wait at
      // once.
      if (event != nullptr) NtClearEvent(event);
    }
    keysArrived = false;
    if (ReadKeyboard() >= 0) {
      NTSTATUS wait = WaitForKeys(&timeout);
      keysArrived = wait != STATUS_TIMEOUT && KeyboardWithKeys(wait) >= 0;
    }
    timeout.QuadPart = 0;
  }
  CleanUpKeyboardHandles();
}

// Repeats until Esc or a keyboard error, and leaves the keyboard drained.
void EndPausePrompt() {
  _PressedKeyCode answer;
  do {
    DrainKeyboard();
    ShowMessage(GetString(MSG_PRESS_ESC_TO_REBOOT));
    answer = GetResponseNoTimeout(nullptr);
  } while (answer != PressedKeyError && answer != PressedKeyEsc);
  DrainKeyboard();
  if (answer == PressedKeyError) ShowMessage(GetString(MSG_ERROR_READING_KEYBOARD));
}

// Only whether keyboard 0 can be opened decides the result. Everything opened is closed again
// before returning.
BOOL TestKeyboard() {
  if (InitKeyboardReadSyncEvent() < 0) return FALSE;
  BOOL bOpened = OpenKeyboardDevice() >= 0 ? TRUE : FALSE;
  // The event goes again also when the device could not be opened.
  CleanUpKeyboardHandles();
  return bOpened;
}
