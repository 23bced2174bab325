// Process start-up of a native program: the argument vector from the
// command line and the environment, then main, whose result ends the process.
#include "Native.h"

namespace {

PVOID ProcessHeap() { return NtCurrentTeb()->ProcessEnvironmentBlock->ProcessHeap; }

// An argument is a run of bytes whose signed value is above 32: blanks,
// control characters and bytes 0x80-0xFF all separate; quotes mean nothing.
bool InArgument(char c) { return static_cast<signed char>(c) > 32; }

int CountArguments(const char* text, size_t length) {
  int count = 0;
  for (size_t i = 0; i < length; ++i) {
    if (InArgument(text[i]) && (i == 0 || !InArgument(text[i - 1]))) ++count;
  }
  return count;
}

int CountEnvironment(const WCHAR* environment) {
  int count = 0;
  for (const WCHAR* p = environment; p != nullptr && *p != 0; p += wcslen(p) + 1) ++count;
  return count;
}

// main never runs, so nothing else would tell the operator why the boot went
// on without the program; the line needs no memory of its own.
[[noreturn]] void EndWithoutMemory() {
  NTSTATUS last = NtCurrentTeb()->LastStatusValue;
  BRprintf(u"Not enough memory to start; boot-time not running\n");
  NtTerminateProcess(NtCurrentProcess(), NtError(last) ? last : STATUS_NO_MEMORY);
  __builtin_unreachable();
}

}  // namespace

void NtProcessStartup(PPEB Peb) {
  static char* noArguments[2] = {nullptr, nullptr};
  int argc = 0;
  char** argv = noArguments;
  char** envp = noArguments + 1;
  PRTL_USER_PROCESS_PARAMETERS parameters = RtlNormalizeProcessParams(Peb->ProcessParameters);
  ANSI_STRING ansi{};
  if (parameters != nullptr) {
    PUNICODE_STRING source = (parameters->CommandLine.Buffer != nullptr && parameters->CommandLine.Length != 0)
                                 ? &parameters->CommandLine
                                 : &parameters->ImagePathName;
    if (NtError(RtlUnicodeStringToAnsiString(&ansi, source, 1))) EndWithoutMemory();
    argc = CountArguments(ansi.Buffer, ansi.Length);
    int envc = CountEnvironment(parameters->Environment);
    auto** pointers = static_cast<char**>(
        RtlAllocateHeap(ProcessHeap(), 0, static_cast<SIZE_T>(argc + 1 + envc + 1) * sizeof(char*)));
    auto* bytes = static_cast<char*>(RtlAllocateHeap(ProcessHeap(), 0, ansi.Length + 2u));
    if (pointers == nullptr || bytes == nullptr) EndWithoutMemory();
    argv = pointers;
    envp = pointers + argc + 1;
    int arg = 0;
    char* out = bytes;
    for (size_t i = 0; i < ansi.Length; ++i) {
      if (!InArgument(ansi.Buffer[i])) continue;
      argv[arg++] = out;
      while (i < ansi.Length && InArgument(ansi.Buffer[i])) *out++ = ansi.Buffer[i++];
      *out++ = 0;
    }
    argv[argc] = nullptr;
    // The environment strings stay wide where they are.
    int env = 0;
    for (WCHAR* p = parameters->Environment; p != nullptr && *p != 0; p += wcslen(p) + 1) {
      envp[env++] = reinterpret_cast<char*>(p);
    }
    envp[envc] = nullptr;
    if (parameters->DebugFlags != 0) DbgBreakPoint();
  }
  int result = program::main(argc, argv, envp);
  NtTerminateProcess(NtCurrentProcess(), result);
}
