// A native program that shows what start-up gave it: its arguments, the
// number of environment strings, the saved command line and the form error
// reports quote. With the argument "restart" it restarts the machine.
#include <cstring>

#include "Messages.h"

namespace program {

int main(int argc, char* argv[], char* envp[]) {
  SaveCommandLine(argc, argv);
  WCHAR cWide[kCommandLineBuffer];
  WCHAR cLine[kCommandLineBuffer * 2];
  for (int i = 0; i < argc; ++i) {
    MultiByteToWideChar(CP_ACP, 0, argv[i], -1, cWide, kCommandLineBuffer);
    swprintf(cLine, u"argv[%ld]=<%s>\n", i, cWide);
    BRprintf(cLine);
  }
  int envc = 0;
  while (envp[envc] != nullptr) ++envc;
  swprintf(cLine, u"envc=%ld first=<%s>\n", envc, envc > 0 ? reinterpret_cast<LPCWSTR>(envp[0]) : u"");
  BRprintf(cLine);
  swprintf(cLine, u"saved=<%s>\n", GetCommandLine());
  BRprintf(cLine);
  swprintf(cLine, u"report=<%s>\n", MyGetCommandLine(cWide));
  BRprintf(cLine);
  if (argc > 1 && std::strcmp(argv[1], "restart") == 0) {
    BOOLEAN wasEnabled = 0;
    RtlAdjustPrivilege(SE_SHUTDOWN_PRIVILEGE, 1, 0, &wasEnabled);
    NtShutdownSystem(ShutdownReboot);
    BRprintf(u"restart refused\n");
  }
  return argc;
}

}  // namespace program
