// The two ends of a boot-time run that both programs share: the operator's
// confirmation before the run, and the restart after it (with the optional
// end pause).
#pragma once

#include "Native.h"

// The note that this computer cannot stop the run from the keyboard.
void ShowKeyboardNote();
// Asks the operator to confirm the run on the drive; false when the run is
// declined (N or ESC). A time-out or Y lets it go ahead; a keyboard failure
// too, with bKybd cleared.
bool ConfirmRun(WCHAR cLetter);
// Restarts the machine, after the end pause when bEndPause asks for one:
// with the keyboard until ESC, without it for good.
void RestartAfterRun();
