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

#ifdef BOOT_FAT
// Why a volume that cannot be opened is refused: consecutive lines, first to last.
inline constexpr ULONG MSG_VOLUME_BUSY_NOTE_FIRST = 208;
inline constexpr ULONG MSG_VOLUME_BUSY_NOTE_LAST = 211;
#endif
