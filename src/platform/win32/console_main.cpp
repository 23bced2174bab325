// Host entry of a console program whose entry point is main.
#include "win32/console_loader.h"

int main(int argc, char** argv) {
  if (!vh::win32::AttachConsoleProgram(argc > 0 ? argv[0] : nullptr)) return 3;
  vh::win32::EndConsoleProgram(program::main(argc, argv));
}
