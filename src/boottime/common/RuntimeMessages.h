// The catalogue numbers the runtime looks texts up by. Each program's
// catalogue holds the runtime's texts under these numbers; the note on a
// volume that cannot be opened is in the FAT program's catalogue only.
#pragma once

#include "Native.h"

// The keyboard's answers to the operator.
inline constexpr ULONG MSG_PRESS_ESC_TO_REBOOT = 42;
inline constexpr ULONG MSG_ERROR_READING_KEYBOARD = 43;
inline constexpr ULONG MSG_RESUMING_RUN = 44;
inline constexpr ULONG MSG_ESC_DETECTED = 45;
inline constexpr ULONG MSG_PRESS_Y_TO_STOP = 46;

// The operator's confirmation of a run.
inline constexpr ULONG MSG_RUN_COUNTDOWN = 35;
inline constexpr ULONG MSG_CANCELLED_BY_OPERATOR = 36;
inline constexpr ULONG MSG_READY_TO_RUN = 37;
inline constexpr ULONG MSG_PRESS_Y_TO_RUN = 38;
inline constexpr ULONG MSG_KEYBOARD_INPUT_CANCELLED = 39;

// The end of a run that restarts the machine.
inline constexpr ULONG MSG_BOOTING = 48;
inline constexpr ULONG MSG_PAUSED_BEFORE_EXIT = 49;
inline constexpr ULONG MSG_USE_RESET_BUTTON = 50;
inline constexpr ULONG MSG_POWER_CYCLE_TO_REBOOT = 51;

// The note shown when the keyboard cannot be used: consecutive lines, first to last.
#ifdef BOOT_FAT
inline constexpr ULONG MSG_KEYBOARD_NOTE_FIRST = 196;
inline constexpr ULONG MSG_KEYBOARD_NOTE_LAST = 204;
#else
inline constexpr ULONG MSG_KEYBOARD_NOTE_FIRST = 192;
inline constexpr ULONG MSG_KEYBOARD_NOTE_LAST = 200;
#endif

#ifdef BOOT_FAT
// Why a volume that cannot be opened is refused: consecutive lines, first to last.
inline constexpr ULONG MSG_VOLUME_BUSY_NOTE_FIRST = 208;
inline constexpr ULONG MSG_VOLUME_BUSY_NOTE_LAST = 211;
#endif
