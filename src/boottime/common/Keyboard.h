// The operator keyboard at boot time: yes/no questions with or without a
// count-down, ESC noticed between files without blocking, the confirmation
// of an abort, and the end pause. Keys are told apart by their scan codes,
// whatever the keyboard layout. The NTFS program reads \Device\KeyboardClass0;
// the FAT program also \Device\KeyboardClass1 when it can be opened, and
// keeps the system and display awake while it waits for keys.
#pragma once

#include "Native.h"

enum _PressedKeyCode {
  PressedKeyError = 0,  // the keyboard was unusable or a read failed
  PressedKeyNone = 1,   // no key before the time-out
  PressedKeyEsc = 2,
  PressedKeyY = 3,
  PressedKeyN = 4,
  PressedKeyOther = 5,
};

// Asks with a count-down: the prompt is a format taking the seconds left
// (shown again each second, rewriting its own line). The keyboard stays
// open; callers follow with DrainKeyboard.
_PressedKeyCode GetResponseWithTimeout(LPCWSTR prompt, DWORD seconds);
// Asks and waits for a key without time-out. The keyboard stays open.
_PressedKeyCode GetResponseNoTimeout(LPCWSTR prompt);
// Opens the keyboard and leaves one read outstanding: the watch that
// CheckForAbort polls.
NTSTATUS StartWatchKeyboard();
// TRUE when the operator pressed ESC and confirmed the abort.
BOOLEAN CheckForAbort(BOOLEAN bCheck);
// Discards keys typed ahead and closes the keyboard.
void DrainKeyboard();
// Holds the end of a run until ESC is pressed.
void EndPausePrompt();
// Whether the keyboard can be opened.
BOOL TestKeyboard();

// Steps of the operations above.
NTSTATUS InitKeyboardReadSyncEvent();
NTSTATUS OpenKeyboardDevice();
void SetThreadExecState();
NTSTATUS ReadKeyboard();
void CleanUpKeyboardHandles();
BOOL WasEscKeyPressed();
BOOL ConfirmAbort();
