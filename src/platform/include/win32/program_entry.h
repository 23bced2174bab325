// The entry point a console program provides, one of the two: the platform's
// loader calls it with the program's arguments and ends the process with its
// result.
#pragma once

#include "wintypes.h"

namespace program {
int main(int argc, char* argv[]);
int wmain(int argc, WCHAR* argv[]);
}  // namespace program
