// The input record a keyboard class device delivers: one per key transition.
#pragma once

#include "wintypes.h"

struct _KEYBOARD_INPUT_DATA {
  USHORT UnitId;    // the keyboard's unit on its class device
  USHORT MakeCode;  // scan code of the key, set 1
  USHORT Flags;     // KEY_MAKE or KEY_BREAK, with KEY_E0 / KEY_E1 for prefixed codes
  USHORT Reserved;
  ULONG ExtraInformation;
};
using KEYBOARD_INPUT_DATA = _KEYBOARD_INPUT_DATA;
static_assert(sizeof(KEYBOARD_INPUT_DATA) == 12);

inline constexpr USHORT KEY_MAKE = 0;
inline constexpr USHORT KEY_BREAK = 1;
inline constexpr USHORT KEY_E0 = 2;
inline constexpr USHORT KEY_E1 = 4;
